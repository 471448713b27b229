#pragma once
// The program's own keyboard driver: an interrupt 9 handler that latches the last byte from
// the keyboard controller and keeps key-down flags by make code.
#include <cstdint>

namespace sys {

extern volatile uint8_t LastScancode;  // 0: nothing waiting
extern volatile bool KeyDown[256];
extern bool KeyboardInstalled;

void InstallKeyboard();
void RemoveKeyboard();
bool KeyPressed();
uint8_t ReadKey();
// Waits until the next interrupt (the processor's HLT): loops that wait on state the keyboard
// interrupt changes call it on each pass.
void WaitForInterrupt();

}  // namespace sys
