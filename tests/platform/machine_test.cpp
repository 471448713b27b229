// The emulated PC's clock, retrace, idling on the host, interrupt delivery, the keyboard
// controller and the BIOS keyboard routine.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/virtual_host.h"
#include "support/test_machine.h"

namespace {

using platform::Regs;
using testing_support::TestMachine;
using testing_support::VirtualHost;

void SetVesaMode(platform::Machine& machine, uint16_t mode) {
  Regs regs;
  regs.AX = 0x4F02;
  regs.BX = mode;
  machine.Int10(regs);
}

void SetVgaMode(platform::Machine& machine, uint8_t mode) {
  Regs regs;
  regs.AX = mode;
  machine.Int10(regs);
}

bool InRetrace(platform::Machine& machine) { return (machine.In(0x3DA) & 0x08) != 0; }

// The time of the next start of a vertical retrace, found by polling as a program would.
uint64_t NextRetraceStart(platform::Machine& machine) {
  while (InRetrace(machine)) {
  }
  while (!InRetrace(machine)) {
  }
  return machine.NowMicros();
}

TEST(Machine, RetraceBitFollowsTheDisplayRateOfTheMode) {
  struct Case {
    bool Vesa;
    uint64_t PeriodMicros;
  };
  for (Case c : {Case{true, 16667}, Case{false, 14286}}) {
    SCOPED_TRACE(c.Vesa ? "VESA, 60 Hz" : "mode 13h, 70 Hz");
    TestMachine pc;
    if (c.Vesa) {
      SetVesaMode(pc.Machine, 0x101);
    } else {
      SetVgaMode(pc.Machine, 0x13);
    }
    uint64_t first = NextRetraceStart(pc.Machine);
    uint64_t second = NextRetraceStart(pc.Machine);
    uint64_t third = NextRetraceStart(pc.Machine);
    EXPECT_NEAR(double(second - first), double(c.PeriodMicros), 1.0);
    EXPECT_NEAR(double(third - second), double(c.PeriodMicros), 1.0);
    // The retrace is a short stretch at the start of the period.
    while (InRetrace(pc.Machine)) {
    }
    EXPECT_NEAR(double(pc.Machine.NowMicros() - third), double(c.PeriodMicros) / 20, 1.0);
  }
}

TEST(Machine, IdlingWaitsOnTheHostUntilEachRefreshAndShowsTheFrame) {
  TestMachine pc;
  VirtualHost host(pc.Machine);
  SetVesaMode(pc.Machine, 0x101);
  EXPECT_EQ(host.ModeChanges, (std::vector<uint16_t>{0x101}));
  // The first idle after the new frame wakes at the refresh; from the second on nothing but
  // input can end the wait, and the host is asked for input with no deadline.
  for (int i = 0; i < 3; ++i) pc.Machine.Idle();
  const uint64_t none = platform::NoDeadline;
  EXPECT_EQ(host.IdleDeadlines, (std::vector<uint64_t>{16667, none, none}));
  EXPECT_EQ(host.RefreshTimes, (std::vector<uint64_t>{0, 16667, 33334, 50000}));
  EXPECT_EQ(host.Polls, 4);
  // A retrace poll, a drawing or a key since the last idle point: the next idle ends at the
  // refresh, and the one after it waits for input again.
  auto retracePoll = [&] { pc.Machine.In(0x3DA); };
  auto drawing = [&] {
    pc.Machine.Mem().Write8(pc.Machine.Mem().SegmentToDescriptor(0xA000), 0, 1);
  };
  auto key = [&] { pc.Machine.KeyboardInput(0x1E); };
  for (const auto& activity : {std::function<void()>(retracePoll), std::function<void()>(drawing),
                               std::function<void()>(key)}) {
    activity();
    host.IdleDeadlines.clear();
    pc.Machine.Idle();  // hands over the key, if any, without waiting
    pc.Machine.Idle();
    pc.Machine.Idle();
    ASSERT_GE(host.IdleDeadlines.size(), 2u);
    EXPECT_NE(host.IdleDeadlines.front(), none);
    EXPECT_EQ(host.IdleDeadlines.back(), none);
  }
}

TEST(Machine, RetracePollsThatSeeNoChangeSleepOnTheHost) {
  TestMachine pc;
  VirtualHost host(pc.Machine);
  SetVesaMode(pc.Machine, 0x101);
  host.Now = 5000;  // mid-frame
  uint64_t start = NextRetraceStart(pc.Machine);
  EXPECT_EQ(start, 16667u);
  // A couple of sleeps, not a busy loop.
  EXPECT_LE(host.IdleDeadlines.size(), 3u);
}

TEST(Machine, WithoutAHostAnIdleWithNothingToComeQuits) {
  TestMachine pc;
  EXPECT_THROW(pc.Machine.Idle(), platform::QuitRequest);
  EXPECT_THROW(pc.Machine.Halt(), platform::QuitRequest);
  pc.Machine.KeyboardInput(0x1E);
  EXPECT_NO_THROW(pc.Machine.Halt());  // the byte was handed over: something to do
  EXPECT_FALSE(pc.Machine.KeyboardInputPending());
  pc.Machine.DisableInterrupts();
  EXPECT_THROW(pc.Machine.Halt(), platform::Fault);  // would never wake
}

std::vector<uint8_t> seen;
bool acknowledge = true;

void RecordingHandler() {
  seen.push_back(platform::Pc().In(0x60));
  if (acknowledge) platform::Pc().Out(0x20, 0x20);
}

struct RecordingMachine : TestMachine {
  RecordingMachine() {
    seen.clear();
    acknowledge = true;
    Machine.SetVector(9, RecordingHandler);
  }
};

TEST(Machine, KeyboardBytesReachTheProgramOneAtEachIdlePoint) {
  RecordingMachine pc;
  pc.Machine.KeyboardInput(0x1E);
  pc.Machine.KeyboardInput(0x9E);
  pc.Machine.EnableInterrupts();
  pc.Machine.In(0x61);
  EXPECT_TRUE(seen.empty());  // queued bytes wait for the program to be idle
  pc.Machine.Idle();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E}));
  EXPECT_TRUE(pc.Machine.KeyboardInputPending());
  pc.Machine.Idle();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x9E}));
  EXPECT_FALSE(pc.Machine.KeyboardInputPending());
}

TEST(Machine, KeyboardInterruptWaitsForInterruptsOnAndForTheEndOfTheLastOne) {
  RecordingMachine pc;
  pc.Machine.KeyboardInput(0x1E);
  pc.Machine.KeyboardInput(0x30);
  pc.Machine.DisableInterrupts();
  pc.Machine.Idle();
  EXPECT_TRUE(seen.empty());
  pc.Machine.EnableInterrupts();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E}));

  acknowledge = false;
  pc.Machine.KeyboardInput(0x2E);
  pc.Machine.Idle();  // 30h: taken, but no end of interrupt
  pc.Machine.Idle();  // 2Eh waits behind the interrupt still in service
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x30}));
  pc.Machine.Out(0x20, 0x20);
  pc.Machine.EnableInterrupts();
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x30, 0x2E}));
}

TEST(Machine, BiosKeyboardRoutineKeepsTheShiftFlags) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    uint8_t Flags;
  };
  const Case cases[] = {
      {"left shift held", {0x2A}, 0x02},
      {"left shift released", {0x2A, 0xAA}, 0x00},
      {"right shift and ctrl and alt", {0x36, 0x1D, 0x38}, 0x0D},
      {"caps lock pressed", {0x3A, 0xBA}, 0x40},
      {"caps lock repeating toggles once", {0x3A, 0x3A, 0x3A, 0xBA}, 0x40},
      {"caps lock twice", {0x3A, 0xBA, 0x3A, 0xBA}, 0x00},
      {"fake shift of a grey key", {0xE0, 0x2A, 0xE0, 0x48}, 0x00},
      {"right ctrl", {0xE0, 0x1D}, 0x04},
      {"pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TestMachine pc;
    for (uint8_t byte : c.Bytes) pc.Machine.KeyboardInput(byte);
    for (size_t i = 0; i < c.Bytes.size(); ++i) pc.Machine.Idle();
    EXPECT_EQ(*pc.Machine.Mem().Conventional(platform::ShiftFlagsAddress, 1), c.Flags);
  }
}

TEST(Machine, RealModeInterruptWritesTheRegistersBack) {
  TestMachine pc;
  SetVesaMode(pc.Machine, 0x105);
  platform::RealModeRegs rm;
  rm.EAX = 0x12344F03;
  rm.EBX = 0xABCD0000;
  EXPECT_TRUE(pc.Machine.SimulateRealModeInterrupt(0x10, 0, 0, rm));
  EXPECT_EQ(rm.EAX, 0x1234004Fu);  // the upper halves are kept
  EXPECT_EQ(rm.EBX, 0xABCD0105u);
  EXPECT_FALSE(pc.Machine.SimulateRealModeInterrupt(0x21, 0, 0, rm));
}

}  // namespace
