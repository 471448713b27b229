#pragma once
// The text console of the emulated PC: DOS console output and the BIOS keystroke wait, both on
// the terminal the reader was started from.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Memory;

class Console {
 public:
  explicit Console(Memory& memory) : memory_(memory) {}

  void Write(std::string_view text);  // DOS console output: stdout
  // BIOS INT 10h function 02h. Homing the cursor of page 0 over a blank text page clears the
  // terminal, so what the terminal shows follows the text page (only when stdout is one).
  void SetCursor(uint8_t page, uint8_t row, uint8_t column);
  // BIOS INT 16h function 00h: one keystroke from a terminal stdin in raw mode; returns at once
  // when stdin is not a terminal.
  uint16_t WaitKey();

 private:
  bool TextPageBlank();
  Memory& memory_;
};

}  // namespace platform
