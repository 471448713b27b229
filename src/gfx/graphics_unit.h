#pragma once
// Globals of the graphics unit that every part of the library reads.
#include <cstdint>

#include "platform/registers.h"

namespace gfx {

// Selector of the video window (real-mode segment A000h), made at unit start. A Bitmap whose
// PixelSel equals it is the screen.
extern uint16_t FrameSel;
// The video mode current when the program started, restored by the screen's Done.
extern uint16_t SavedMode;
// The one real-mode call structure of the VBE queries. Each query sets only the registers it
// names; the others keep what the previous call left.
extern platform::RealModeRegs RmRegs;

// Unit start of the graphics library: remembers the video mode, makes FrameSel and marks the
// font as not loaded. Runs once the machine exists, before any Bitmap draws.
void StartGraphicsUnit();

// Puts the unit's globals back to their values before unit start, for a process that runs the
// program more than once (the tests); true when any of them had changed.
bool ResetGraphicsUnit();

}  // namespace gfx
