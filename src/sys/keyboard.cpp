#include "sys/keyboard.h"

namespace sys {
namespace {

constexpr uint16_t KeyboardDataPort = 0x60;
constexpr uint16_t PortB = 0x61;
constexpr uint16_t PicCommandPort = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t KeyboardVector = 9;

uint8_t& ShiftFlags() { return *platform::Pc().Mem().Conventional(platform::ShiftFlagsAddress, 1); }

// Drops a break code or a prefix from the latch. Runs with the keyboard interrupt held off.
void DropReleases() {
  if (LastScancode > 0x80) LastScancode = 0;
}

}  // namespace

volatile uint8_t LastScancode = 0;
volatile bool KeyDown[256] = {};
platform::InterruptHandler SavedKeyboardVector = nullptr;
bool KeyboardInstalled = false;
uint8_t SavedShiftFlags = 0;

void StartKeyboardUnit() { KeyboardInstalled = false; }

bool ResetKeyboardUnit() {
  bool changed = LastScancode != 0 || SavedKeyboardVector != nullptr || KeyboardInstalled ||
                 SavedShiftFlags != 0;
  for (volatile bool& down : KeyDown) {
    changed = changed || down;
    down = false;
  }
  LastScancode = 0;
  SavedKeyboardVector = nullptr;
  KeyboardInstalled = false;
  SavedShiftFlags = 0;
  return changed;
}

void KeyboardHandler() {
  platform::Machine& pc = platform::Pc();
  pc.In(KeyboardDataPort);
  uint8_t code = pc.In(KeyboardDataPort);
  LastScancode = code;
  uint8_t portB = uint8_t(pc.In(PortB) | 0x82);
  pc.Out(PortB, portB);
  pc.Out(PortB, uint8_t(portB & 0x7F));
  KeyDown[code & 0x7F] = (code & 0x80) == 0;
  pc.Out(PicCommandPort, EndOfInterrupt);
}

void InstallKeyboard() {
  if (KeyboardInstalled) return;
  LastScancode = 0;
  for (volatile bool& down : KeyDown) down = false;
  SavedShiftFlags = ShiftFlags();
  platform::Machine& pc = platform::Pc();
  SavedKeyboardVector = pc.GetVector(KeyboardVector);
  pc.SetVector(KeyboardVector, KeyboardHandler);
  KeyboardInstalled = true;
}

void RemoveKeyboard() {
  if (!KeyboardInstalled) return;
  platform::Pc().SetVector(KeyboardVector, SavedKeyboardVector);
  KeyboardInstalled = false;
  ShiftFlags() = SavedShiftFlags;
}

bool KeyPressed() {
  platform::Machine& pc = platform::Pc();
  pc.DisableInterrupts();
  DropReleases();
  bool waiting = LastScancode != 0;
  pc.EnableInterrupts();
  if (!waiting) pc.Idle();
  return waiting;
}

uint8_t ReadKey() {
  platform::Machine& pc = platform::Pc();
  for (;;) {
    // The test and the take form one step with the interrupt held off: a release arriving in
    // between can neither be returned in place of the key nor wipe it out.
    pc.DisableInterrupts();
    DropReleases();
    uint8_t key = LastScancode;
    LastScancode = 0;
    pc.EnableInterrupts();
    if (key != 0) return key;
    pc.Idle();
  }
}

void WaitForInterrupt() { platform::Pc().Halt(); }

}  // namespace sys
