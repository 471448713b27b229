#pragma once
// The program's own keyboard driver: an interrupt 9 handler that latches the last byte from
// the keyboard controller and keeps key-down flags by make code. The rest of the program sees
// only make codes (01h to 80h) through KeyPressed and ReadKey; releases and prefixes are
// dropped. While the driver is installed the BIOS sees no keys.
#include <cstdint>

#include "platform/machine.h"

namespace sys {

extern volatile uint8_t LastScancode;  // 0: nothing waiting
extern volatile bool KeyDown[256];     // entries 0..127 true while the key is held
extern platform::InterruptHandler SavedKeyboardVector;
extern bool KeyboardInstalled;
extern uint8_t SavedShiftFlags;

// Unit start: the driver is not installed.
void StartKeyboardUnit();
// Puts the driver's globals back to their values at process start, for a process that runs the
// program more than once (the tests); true when any of them had changed.
bool ResetKeyboardUnit();

void InstallKeyboard();
// Puts the interrupt 9 vector back and restores the BIOS shift flags of installation time.
void RemoveKeyboard();
// Whether a make code is waiting. A poll that finds nothing lets the machine idle until input
// or the next display refresh, so a loop around it runs at the display's rate.
bool KeyPressed();
// Waits for a make code and takes it.
uint8_t ReadKey();
// The interrupt routine itself; reached through interrupt 9, not called directly.
void KeyboardHandler();
// Waits until the next interrupt (the processor's HLT): loops that wait on state the keyboard
// interrupt changes call it on each pass.
void WaitForInterrupt();

}  // namespace sys
