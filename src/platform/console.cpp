/*
 * Draws text onto the emulated colour text page and mirrors it to the host terminal. Write and
 * Report both go through PutOnPage, which moves the cursor and scrolls, before they print
 * anything. The cursor and the cells live in emulated memory and are fetched anew by each call;
 * the only changing state kept here is whether stdout stands at the start of a line.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/byte_reader.h"
#include "platform/memory.h"

namespace platform {
namespace {

constexpr uint32_t PageBytes = TextColumns * TextRows * 2;
constexpr int TabWidth = 8;

}  // namespace

uint8_t* Console::Page() { return memory_.Conventional(TextPageAddress, PageBytes); }

uint8_t* Console::Cursor() { return memory_.Conventional(CursorPositionsAddress, 2); }

uint8_t Console::CursorColumn() { return Cursor()[0]; }
uint8_t Console::CursorRow() { return Cursor()[1]; }

void Console::Write(std::string_view text) {
  PutOnPage(text);
  if (!terminal_) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (!text.empty()) terminalAtLineStart_ = text.back() == '\n';
}

void Console::Report(std::string_view text) {
  PutOnPage(std::string(text) + "\n");
  if (!terminal_) return;
  // Flushed first so that earlier output comes before the stderr line when both reach one
  // terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "marziplex: %.*s\n", int(text.size()), text.data());
}

void Console::PutOnPage(std::string_view text) {
  uint8_t* cursor = Cursor();
  // The stored position may lie off the page, so it is pulled in before it serves as an index:
  // column 200 becomes 79.
  int column = cursor[0] < TextColumns ? cursor[0] : TextColumns - 1;
  int row = cursor[1] < TextRows ? cursor[1] : TextRows - 1;
  uint8_t* page = Page();
  for (char c : text) {
    switch (c) {
      case '\n':  // the program's line end: a new line from its first column
        column = 0;
        ++row;
        break;
      case '\r':
        column = 0;
        break;
      case '\b':
        if (column > 0) --column;
        break;
      case '\a':
        break;
      case '\t':
        // Column 3 goes to (0 + 1) * 8 = 8 and column 8 to 16; column 79 gives 80, which wraps
        // below.
        column = (column / TabWidth + 1) * TabWidth;
        break;
      default:
        // The teletype writes the character and keeps the cell's colour.
        page[(size_t(row) * TextColumns + size_t(column)) * 2] = uint8_t(c);
        ++column;
        break;
    }
    // Wrapping right after column 79 keeps the next character's index inside the page.
    if (column >= TextColumns) {
      column = 0;
      ++row;
    }
    if (row >= TextRows) {
      ScrollUp();
      row = TextRows - 1;
    }
  }
  cursor[0] = uint8_t(column);
  cursor[1] = uint8_t(row);
}

void Console::ScrollUp() {
  uint8_t* page = Page();
  constexpr size_t RowBytes = size_t(TextColumns) * 2;
  std::memmove(page, page + RowBytes, PageBytes - RowBytes);
  for (int x = 0; x < TextColumns; ++x)
    WriteU16LE(page + PageBytes - RowBytes + size_t(x) * 2, BlankCell);
}

bool Console::PageBlank() {
  const uint8_t* page = Page();
  for (size_t i = 0; i < size_t(TextColumns) * TextRows; ++i) {
    if (ReadU16LE(page + 2 * i) != BlankCell) return false;
  }
  return true;
}

void Console::TextModeEntered() {
  if (terminalAtLineStart_ || !terminal_) return;
  std::fputc('\n', stdout);
  std::fflush(stdout);
  terminalAtLineStart_ = true;
}

void Console::SetCursor(uint8_t page, uint8_t row, uint8_t column) {
  // The positions are two bytes apart, so page 3 has its pair at 0x450 + 6.
  if (page > 7) return;
  uint8_t* position = memory_.Conventional(CursorPositionsAddress + 2u * page, 2);
  position[0] = column;
  position[1] = row;
  if (page != 0 || !terminal_ || !::isatty(STDOUT_FILENO)) return;
  if (row == 0 && column == 0 && PageBlank()) {
    std::fputs("\x1b[H\x1b[2J", stdout);
  } else {
    // Terminal rows and columns count from 1: row 4, column 9 is sent as 5;10.
    std::fprintf(stdout, "\x1b[%d;%dH", row + 1, column + 1);
  }
  std::fflush(stdout);
}

}  // namespace platform
