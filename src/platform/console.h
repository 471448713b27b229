#pragma once
// The text console of the emulated PC: the colour text page at B800h with the BIOS cursor, and
// the terminal the reader was started from. DOS console output goes to both: the page is what
// a window shows while the card is in text mode, stdout keeps the same text for a terminal or
// a pipe.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Memory;

// The colour text page of mode 3 and its geometry.
inline constexpr uint32_t TextPageAddress = 0xB8000;
inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
inline constexpr uint16_t BlankCell = 0x0720;  // a blank in light grey on black
// The BIOS data area's cursor positions, one column byte and one row byte per display page.
inline constexpr uint32_t CursorPositionsAddress = 0x450;

class Console {
 public:
  // With TERMINAL false the text stays on the page alone: the toolkit runs the reader's code
  // for its own work, and what the reader would print is the toolkit's to report in its words.
  Console(Memory& memory, bool terminal) : memory_(memory), terminal_(terminal) {}

  // DOS console output: the characters go onto the text page at the cursor, as the BIOS
  // teletype puts them (a line feed starts a new line, carriage return goes to column 0, the
  // page scrolls up at its bottom), and to stdout unchanged.
  void Write(std::string_view text);
  // The runtime's own report of how the program ended (an I/O error, a fault): on the text
  // page like console output, and on stderr after "marziplex: ".
  void Report(std::string_view text);
  // BIOS INT 10h function 02h. Homing the cursor of page 0 over a blank text page clears the
  // terminal, so what the terminal shows follows the text page (only when stdout is one).
  void SetCursor(uint8_t page, uint8_t row, uint8_t column);
  uint8_t CursorRow();
  uint8_t CursorColumn();
  // The card has entered a text mode: console output starts on a line of its own on stdout
  // too, as it does on the freshly cleared page.
  void TextModeEntered();
  // Every cell of the text page is a blank in light grey on black.
  bool PageBlank();

 private:
  void PutOnPage(std::string_view text);
  void ScrollUp();
  uint8_t* Cursor();
  uint8_t* Page();
  Memory& memory_;
  bool terminal_ = true;
  bool terminalAtLineStart_ = true;
};

}  // namespace platform
