// One call puts the program's state outside the machine back to how a process starts, and
// names what it found changed.
#include "app/program_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/magazine.h"
#include "gfx/font.h"
#include "gfx/graphics_unit.h"
#include "support/test_machine.h"
#include "sys/file_services.h"
#include "sys/keyboard.h"

namespace {

TEST(ProgramState, ResetPutsBackEveryPartAndNamesThoseThatChanged) {
  testing_support::TestMachine pc;
  EXPECT_EQ(app::ResetProgramState(), std::vector<std::string>{});

  // The graphics unit alone, then everything a run of the reader leaves behind.
  gfx::StartGraphicsUnit();
  EXPECT_EQ(app::ResetProgramState(), std::vector<std::string>{"the graphics unit"});

  gfx::StartGraphicsUnit();
  app::Screen = std::make_unique<gfx::VesaScreen>();
  std::vector<uint8_t> font(2048, 0);
  font[8 * 'A' + 4] = 7;
  for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}) font.push_back(byte);
  pc.Dir.WriteFile("FONT.DAT", font);
  ASSERT_TRUE(gfx::LoadFont("FONT.DAT"));
  sys::InstallKeyboard();
  {
    sys::IoCheckOff unchecked;
    sys::File file;
    sys::Reset(file, "MISSING.DAT");  // the error stays pending
  }
  EXPECT_EQ(app::ResetProgramState(),
            (std::vector<std::string>{"the screen", "the font table", "the graphics unit",
                                      "the keyboard driver", "the I/O checking"}));
  EXPECT_EQ(app::Screen, nullptr);
  EXPECT_EQ(gfx::FontSel, 0);
  EXPECT_EQ(gfx::TextWidth("A"), 0);
  EXPECT_EQ(gfx::FrameSel, 0);
  EXPECT_FALSE(sys::KeyboardInstalled);
  EXPECT_EQ(sys::IoResult(), 0);
  EXPECT_EQ(app::ResetProgramState(), std::vector<std::string>{});
}

TEST(ProgramState, AKeyHeldOrAnErrorOfItsOwnCountsAsAChange) {
  testing_support::TestMachine pc;
  sys::KeyDown[30] = true;
  EXPECT_EQ(app::ResetProgramState(), std::vector<std::string>{"the keyboard driver"});
  EXPECT_FALSE(sys::KeyDown[30]);
  {
    sys::IoCheckOff unchecked;
    EXPECT_EQ(app::ResetProgramState(), std::vector<std::string>{"the I/O checking"});
  }
  // The checking put back on by the reset stays on when the one that turned it off ends.
  EXPECT_EQ(app::ResetProgramState(), std::vector<std::string>{});
}

}  // namespace
