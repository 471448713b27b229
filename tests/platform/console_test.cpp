// The text console: the teletype on the colour text page, the text mode set that clears it,
// stdout alongside, and the BIOS keystroke wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/virtual_host.h"
#include "support/test_machine.h"

namespace {

using platform::Regs;
using testing_support::TestMachine;
using testing_support::VirtualHost;

// Row `row` of the text page as text, trailing blanks dropped.
std::string PageRow(platform::Machine& machine, int row) {
  platform::FrameView frame = machine.Frame();
  std::string text;
  for (int x = 0; x < frame.TextColumns; ++x) {
    text += char(frame.TextCells[(row * frame.TextColumns + x) * 2]);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Captured(platform::Machine& machine, const std::string& text) {
  testing::internal::CaptureStdout();
  machine.Con().Write(text);
  return testing::internal::GetCapturedStdout();
}

TEST(Console, OutputGoesOntoTheTextPageAtTheCursorAndToStdoutUnchanged) {
  struct Case {
    std::string written;
    std::vector<std::string> rows;  // the first rows of the page afterwards
    int cursorRow, cursorColumn;
  } cases[] = {
      {"Errorcode: 7\nCould not find FONT.DAT\n",
       {"Errorcode: 7", "Could not find FONT.DAT", ""},
       2,
       0},
      {"first\n\rsecond", {"first", "second"}, 1, 6},  // the code-8 line break, LF then CR
      {"abcdef\rXY", {"XYcdef"}, 0, 2},
      {"ab\bC\tD", {"aC      D"}, 0, 9},
      {std::string(80, 'x') + "y", {std::string(80, 'x'), "y"}, 1, 1},  // wraps at the edge
  };
  for (const Case& c : cases) {
    TestMachine pc;
    EXPECT_EQ(Captured(pc.Machine, c.written), c.written);
    for (size_t row = 0; row < c.rows.size(); ++row) {
      EXPECT_EQ(PageRow(pc.Machine, int(row)), c.rows[row]) << c.written;
    }
    platform::FrameView frame = pc.Machine.Frame();
    EXPECT_EQ(frame.CursorRow, c.cursorRow) << c.written;
    EXPECT_EQ(frame.CursorColumn, c.cursorColumn) << c.written;
    EXPECT_EQ(frame.TextCells[1], 0x07);  // the teletype keeps the cells' colour
  }
}

TEST(Console, TheBottomLineScrollsThePageUp) {
  TestMachine pc;
  std::string lines;
  for (int i = 0; i < 26; ++i) lines += "line " + std::to_string(i) + "\n";
  Captured(pc.Machine, lines);
  EXPECT_EQ(PageRow(pc.Machine, 0), "line 2");
  EXPECT_EQ(PageRow(pc.Machine, 23), "line 25");
  EXPECT_EQ(PageRow(pc.Machine, 24), "");
  EXPECT_EQ(pc.Machine.Frame().CursorRow, 24);
  EXPECT_FALSE(pc.Machine.Con().PageBlank());
}

TEST(Console, SettingTextModeClearsThePageHomesTheCursorAndEndsTheTerminalsLine) {
  TestMachine pc;
  Captured(pc.Machine, "Scanning for available issues... ");
  Regs graphics;
  graphics.AX = 0x0013;
  pc.Machine.Int10(graphics);
  Regs text;
  text.AX = 0x0003;
  testing::internal::CaptureStdout();
  pc.Machine.Int10(text);
  pc.Machine.Con().Write("Errorcode: 8\n");
  // The message starts on a line of its own, on the page and on stdout.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nErrorcode: 8\n");
  EXPECT_EQ(PageRow(pc.Machine, 0), "Errorcode: 8");
  EXPECT_EQ(PageRow(pc.Machine, 1), "");

  // At the start of a line nothing is added; mode 83h keeps the page.
  testing::internal::CaptureStdout();
  text.AX = 0x0083;
  pc.Machine.Int10(text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(PageRow(pc.Machine, 0), "Errorcode: 8");
  text.AX = 0x0003;
  pc.Machine.Int10(text);
  EXPECT_TRUE(pc.Machine.Con().PageBlank());
  EXPECT_EQ(pc.Machine.Frame().CursorRow, 0);
}

TEST(Console, TheBiosKeystrokeWaitTakesTheFirstKeyPressedNotShiftsOrReleases) {
  TestMachine pc;
  VirtualHost host(pc.Machine);
  // Shift down, the fake shift of a grey key, a release, then the key: one byte per idle.
  std::vector<uint8_t> typed = {0x2A, 0xE0, 0x2A, 0xE0, 0xC8, 0xAA, 0x1C, 0x9C};
  size_t next = 0;
  host.OnIdle = [&](platform::Machine& machine) {
    if (next < typed.size()) machine.KeyboardInput(typed[next++]);
  };
  Regs regs;
  regs.AX = 0x0000;
  pc.Machine.Int16(regs);
  EXPECT_EQ(regs.AH(), 0x1C);  // Enter
  EXPECT_EQ(next, 7u);         // it returned once Enter was in, before its release
}

TEST(Console, WithoutAHostTheKeystrokeWaitReturnsAtOnce) {
  TestMachine pc;
  Regs regs;
  regs.AX = 0x0000;
  pc.Machine.Int16(regs);
  EXPECT_EQ(regs.AX, 0);
}

}  // namespace
