#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/memory.h"

namespace platform {

void Console::Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool Console::TextPageBlank() {
  const uint8_t* page = memory_.Conventional(0xB8000, 80 * 25 * 2);
  for (int i = 0; i < 80 * 25; ++i) {
    if (page[2 * i] != 0x20 || page[2 * i + 1] != 0x07) return false;
  }
  return true;
}

void Console::SetCursor(uint8_t page, uint8_t row, uint8_t column) {
  if (page != 0 || !::isatty(STDOUT_FILENO)) return;
  if (row == 0 && column == 0 && TextPageBlank()) {
    Write("\x1b[H\x1b[2J");
  } else {
    Write("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
  }
}

uint16_t Console::WaitKey() {
  if (!::isatty(STDIN_FILENO)) return 0;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 0;
  termios raw = saved;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  ssize_t got = ::read(STDIN_FILENO, &key, 1);
  // A key that sends a sequence (cursor keys, function keys) is still one keystroke.
  pollfd more{STDIN_FILENO, POLLIN, 0};
  unsigned char rest[16];
  while (got == 1 && ::poll(&more, 1, 20) > 0 && ::read(STDIN_FILENO, rest, sizeof rest) > 0) {
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return key;
}

}  // namespace platform
