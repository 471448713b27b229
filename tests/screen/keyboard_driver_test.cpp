// The program's keyboard driver on the emulated keyboard controller: the one-byte latch and
// its rules, key-down flags, installation and removal, and pacing at the display's rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/virtual_host.h"
#include "support/test_machine.h"
#include "sys/keyboard.h"

namespace {

using testing_support::TestMachine;
using testing_support::VirtualHost;

struct DriverMachine : TestMachine {
  DriverMachine() : BiosRoutine(Machine.GetVector(9)) {
    sys::StartKeyboardUnit();
    sys::InstallKeyboard();
  }
  DriverMachine(const DriverMachine&) = delete;
  DriverMachine& operator=(const DriverMachine&) = delete;
  ~DriverMachine() { sys::RemoveKeyboard(); }

  // Bytes that arrive while the program is busy elsewhere: each reaches the interrupt
  // routine at an idle point of the machine, without the program looking at the latch.
  void Arrive(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) {
      Machine.KeyboardInput(byte);
      Machine.Idle();
    }
  }
  uint8_t& ShiftFlags() { return *Machine.Mem().Conventional(platform::ShiftFlagsAddress, 1); }

  platform::InterruptHandler BiosRoutine = nullptr;
};

TEST(KeyboardDriver, LatchHoldsTheLastByteAndDropsReleasesAndPrefixes) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::optional<uint8_t> Key;
  };
  const Case cases[] = {
      {"pressed and released before the program looks", {0x1E, 0x9E}, std::nullopt},
      {"two keys before the program looks", {0x1E, 0x30}, 0x30},
      {"grey cursor key", {0xE0, 0x48}, 0x48},
      {"a prefix alone", {0xE0}, std::nullopt},
      {"80h counts as a key", {0x80}, 0x80},
      {"81h is dropped", {0x81}, std::nullopt},
      {"FFh is dropped", {0xFF}, std::nullopt},
      {"00h leaves nothing waiting", {0x00}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DriverMachine pc;
    VirtualHost host(pc.Machine, 100);
    pc.Arrive(c.Bytes);
    ASSERT_EQ(sys::KeyPressed(), c.Key.has_value());
    if (c.Key) {
      EXPECT_EQ(sys::ReadKey(), *c.Key);
    }
    EXPECT_FALSE(sys::KeyPressed());
  }
}

TEST(KeyboardDriver, QueuedInputReachesTheProgramWithoutLosingAKey) {
  DriverMachine pc;
  // Typed faster than the program reads: the machine hands over one byte per idle point.
  for (uint8_t byte : {0x1E, 0x9E, 0x30, 0xB0, 0xE0, 0x50, 0xE0, 0xD0}) {
    pc.Machine.KeyboardInput(byte);
  }
  EXPECT_EQ(sys::ReadKey(), 0x1E);
  EXPECT_EQ(sys::ReadKey(), 0x30);
  EXPECT_EQ(sys::ReadKey(), 0x50);
  // Without a host nothing more can come: the wait ends the program instead of hanging.
  EXPECT_THROW(sys::ReadKey(), platform::QuitRequest);
}

TEST(KeyboardDriver, HeldKeyRepeats) {
  DriverMachine pc;
  for (uint8_t byte : {0x48, 0x48, 0x48, 0xC8}) pc.Machine.KeyboardInput(byte);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sys::ReadKey(), 0x48);
  VirtualHost host(pc.Machine, 100);
  EXPECT_FALSE(sys::KeyPressed());
}

TEST(KeyboardDriver, KeyDownFollowsMakeAndBreakCodes) {
  DriverMachine pc;
  pc.Arrive({0x1C});
  EXPECT_TRUE(sys::KeyDown[0x1C]);
  // The menus wait for the release with HLT; the break code arrives at that idle point.
  pc.Machine.KeyboardInput(0x9C);
  int waits = 0;
  while (sys::KeyDown[0x1C]) {
    sys::WaitForInterrupt();
    ++waits;
  }
  EXPECT_EQ(waits, 1);
  pc.Arrive({0x60, 0xE0});  // a prefix clears the flag of its low seven bits, like a release
  EXPECT_FALSE(sys::KeyDown[0x60]);
}

TEST(KeyboardDriver, InstallAndRemoveHookVectorNineOnceAndRestoreTheShiftFlags) {
  TestMachine pc;
  sys::StartKeyboardUnit();
  platform::InterruptHandler bios = pc.Machine.GetVector(9);
  uint8_t& flags = *pc.Machine.Mem().Conventional(platform::ShiftFlagsAddress, 1);
  pc.Machine.KeyboardInput(0x2A);  // left Shift held, seen by the BIOS
  pc.Machine.Idle();
  ASSERT_EQ(flags, 0x02);

  sys::InstallKeyboard();
  sys::InstallKeyboard();  // a second install must not save the driver as the old vector
  EXPECT_TRUE(sys::KeyboardInstalled);
  EXPECT_EQ(pc.Machine.GetVector(9), &sys::KeyboardHandler);
  pc.Machine.KeyboardInput(0x3A);  // Caps Lock: the BIOS does not see it
  pc.Machine.Idle();
  EXPECT_EQ(flags, 0x02);
  flags = 0x60;  // changed while the driver was installed
  sys::RemoveKeyboard();
  sys::RemoveKeyboard();
  EXPECT_FALSE(sys::KeyboardInstalled);
  EXPECT_EQ(pc.Machine.GetVector(9), bios);
  EXPECT_EQ(flags, 0x02);
}

TEST(KeyboardDriver, PollingLoopRunsAtTheDisplayRate) {
  DriverMachine pc;
  VirtualHost host(pc.Machine);
  platform::Regs regs;
  regs.AX = 0x4F02;
  regs.BX = 0x101;  // 60 Hz
  pc.Machine.Int10(regs);
  bool typed = false;
  host.OnIdle = [&](platform::Machine& machine) {
    if (!typed && host.Now >= 100000) {
      machine.KeyboardInput(0x39);
      typed = true;
    }
  };
  int frames = 0;
  while (!sys::KeyPressed()) ++frames;
  EXPECT_EQ(frames, 6);  // one pass per refresh until the key came at 100 ms
  EXPECT_EQ(sys::ReadKey(), 0x39);

  // Waiting for a key with nothing else to do asks the host only for input, with no timer,
  // from the second idle after the last key on.
  host.OnIdle = nullptr;
  host.IdleDeadlines.clear();
  uint64_t start = host.Now;
  while (host.Now < start + 1000000) ASSERT_FALSE(sys::KeyPressed());
  EXPECT_EQ(std::count(host.IdleDeadlines.begin(), host.IdleDeadlines.end(), platform::NoDeadline),
            ptrdiff_t(host.IdleDeadlines.size()) - 1);

  // A loop that polls the retrace as well (an animation) wakes at every refresh: 60 a second.
  host.IdleDeadlines.clear();
  start = host.Now;
  int passes = 0;
  while (host.Now < start + 1000000) {
    pc.Machine.In(0x3DA);
    ASSERT_FALSE(sys::KeyPressed());
    ++passes;
  }
  EXPECT_NEAR(double(passes), 60.0, 1.0);
  EXPECT_EQ(std::count(host.IdleDeadlines.begin(), host.IdleDeadlines.end(), platform::NoDeadline),
            0);
}

}  // namespace
