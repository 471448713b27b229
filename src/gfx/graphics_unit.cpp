/*
 * Fetches the current video mode from the BIOS and makes the video window's selector at start, and
 * can return these globals to their initial values.
 */
#include "gfx/graphics_unit.h"

#include <cstring>

#include "gfx/font.h"
#include "platform/machine.h"

namespace gfx {

uint16_t FrameSel = 0;
uint16_t SavedMode = 3;
platform::RealModeRegs RmRegs;

void StartGraphicsUnit() {
  platform::Regs regs;
  regs.AX = 0x4F03;
  regs.BX = SavedMode;  // kept when the BIOS does not answer function 03h
  platform::Pc().Int10(regs);
  SavedMode = regs.BX;
  FrameSel = platform::Pc().Mem().SegmentToDescriptor(0xA000);
  FontSel = 0;
}

bool ResetGraphicsUnit() {
  const platform::RealModeRegs atRest{};
  // Compared before the assignments below, which would erase the difference.
  bool changed =
      FrameSel != 0 || SavedMode != 3 || std::memcmp(&RmRegs, &atRest, sizeof RmRegs) != 0;
  FrameSel = 0;
  SavedMode = 3;
  RmRegs = atRest;
  return changed;
}

}  // namespace gfx
