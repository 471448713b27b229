/*
 * Puts the program's global state back to its starting point, unit by unit, and returns the names
 * of the parts that reported a change.
 */
#include "app/program_state.h"

#include "app/magazine.h"
#include "gfx/font.h"
#include "gfx/graphics_unit.h"
#include "sys/file_services.h"
#include "sys/keyboard.h"

namespace app {

std::vector<std::string> ResetProgramState() {
  std::vector<std::string> changed;
  auto note = [&](bool wasChanged, const char* part) {
    if (wasChanged) changed.emplace_back(part);
  };
  // Whether a screen existed must be noted before the reset clears the pointer.
  note(Screen != nullptr, "the screen");
  Screen.reset();
  note(gfx::ResetFont(), "the font table");
  note(gfx::ResetGraphicsUnit(), "the graphics unit");
  note(sys::ResetKeyboardUnit(), "the keyboard driver");
  note(sys::ResetIoChecking(), "the I/O checking");
  return changed;
}

}  // namespace app
