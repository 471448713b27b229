// The reader's start-up on the screen: the mode from the first parameter, the mode test, the
// keyboard driver installed last, and the restores of Done and Fatal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/magazine.h"
#include "screen/screen_machine.h"
#include "sys/keyboard.h"

namespace {

using testing_support::CardConfig;
using testing_support::ExitStatusOf;
using testing_support::TempDir;

// A reader's folder with an index and a font of one empty glyph.
struct ReaderMachine {
  // Members are initialised in the order they are declared, so Dir exists when Prepared writes the
  // files that the machine will find. BiosRoutine is read before any driver can be installed,
  // which makes it the value that vector 9 must return to.
  ReaderMachine(const std::string& card, std::vector<std::string> parameters)
      : Machine(Prepared(card, std::move(parameters))),
        Scope(Machine),
        BiosRoutine(Machine.GetVector(9)) {
    gfx::StartGraphicsUnit();
    sys::StartKeyboardUnit();
  }
  ReaderMachine(const ReaderMachine&) = delete;
  ReaderMachine& operator=(const ReaderMachine&) = delete;
  // The body runs before the members are destroyed, so the vector is restored while the machine
  // still exists. After Done or Fatal this is a second removal, which changes nothing.
  ~ReaderMachine() { sys::RemoveKeyboard(); }  // Fatal leaves the screen to Reset
  platform::MachineConfig Prepared(const std::string& card, std::vector<std::string> parameters) {
    Dir.WriteFile("MRZ.IDX", std::vector<uint8_t>(999, 0));
    // The zeroed table gives every code offset 0, so all 256 share the one glyph appended below.
    std::vector<uint8_t> font(2048, 0);
    for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}) font.push_back(byte);
    Dir.WriteFile("FONT.DAT", font);
    return CardConfig(Dir, card, std::move(parameters));
  }

  // Destruction runs from the bottom up: Reset clears the program's state while Machine and Scope
  // are still there, and the folder goes last.
  TempDir Dir;
  platform::Machine Machine;
  platform::MachineScope Scope;
  testing_support::ProgramStateReset Reset;
  platform::InterruptHandler BiosRoutine = nullptr;
};

struct Started {
  int Status;
  std::string Out;
};

// A Status of -1 means that Init returned normally; any other value is the code the program ended
// with.
Started Start(app::Magazine& magazine) {
  testing::internal::CaptureStdout();
  int status = ExitStatusOf([&] { magazine.Init(); });
  return Started{status, testing::internal::GetCapturedStdout()};
}

TEST(ScreenStartUp, FirstParameterChoosesTheModeExactly) {
  struct Case {
    std::vector<std::string> Parameters;
    uint16_t Mode;
    uint16_t Width;
  };
  // Only an exact match counts: a missing dollar sign, an unknown number or a trailing letter
  // falls back to 101h, and a second parameter is ignored.
  const Case cases[] = {
      {{}, 0x101, 640},        {{"$103"}, 0x103, 800},  {{"$105"}, 0x105, 1024},
      {{"$107"}, 0x107, 1280}, {{"$101"}, 0x101, 640},  {{"103"}, 0x101, 640},
      {{"$10A"}, 0x101, 640},  {{"$105x"}, 0x101, 640}, {{"$105", "$107"}, 0x105, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Parameters.empty() ? "no parameter" : c.Parameters[0]);
    ReaderMachine pc("vbe2", c.Parameters);
    auto magazine = std::make_unique<app::Magazine>();
    Started started = Start(*magazine);
    ASSERT_EQ(started.Status, -1) << started.Out;
    EXPECT_EQ(pc.Machine.VideoMode(), c.Mode);
    // Fatal to the test, because the next line reads through the pointer.
    ASSERT_NE(app::Screen, nullptr);
    EXPECT_EQ(app::Screen->Width, c.Width);
    EXPECT_TRUE(sys::KeyboardInstalled);
    EXPECT_EQ(pc.Machine.GetVector(9), &sys::KeyboardHandler);

    magazine->Done();
    EXPECT_EQ(app::Screen, nullptr);
    EXPECT_EQ(pc.Machine.VideoMode(), 3);  // the mode the program started in
    EXPECT_FALSE(sys::KeyboardInstalled);
    EXPECT_EQ(pc.Machine.GetVector(9), pc.BiosRoutine);
  }
}

// Init ends before the driver is installed and leaves text mode 3 on, so the message can be read.
TEST(ScreenStartUp, ModeTheCardLacksEndsWithCodeOne) {
  ReaderMachine pc("vbe2-1mb", {"$107"});
  auto magazine = std::make_unique<app::Magazine>();
  Started started = Start(*magazine);
  EXPECT_NE(started.Status, -1);
  EXPECT_EQ(started.Out, "Errorcode: 1\nMode 0107h is not available.\n");
  EXPECT_EQ(pc.Machine.VideoMode(), 3);
  EXPECT_FALSE(sys::KeyboardInstalled);
}

TEST(ScreenStartUp, FatalRemovesTheKeyboardAndReturnsToTextMode) {
  ReaderMachine pc("vbe2", {});
  auto magazine = std::make_unique<app::Magazine>();
  // Init must succeed first, otherwise there would be no driver or graphics mode for Fatal to
  // undo.
  ASSERT_EQ(Start(*magazine).Status, -1);
  testing::internal::CaptureStdout();
  // Called without the magazine object, so Fatal has to reach the screen and the keyboard through
  // program-wide state.
  int status = ExitStatusOf([] { app::Magazine::Fatal(4, "Issue datafile does not exist."); });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(status, -1);
  EXPECT_EQ(out, "Errorcode: 4\nIssue datafile does not exist.\n");
  EXPECT_FALSE(sys::KeyboardInstalled);
  EXPECT_EQ(pc.Machine.GetVector(9), pc.BiosRoutine);
  EXPECT_EQ(pc.Machine.VideoMode(), 3);
}

}  // namespace
