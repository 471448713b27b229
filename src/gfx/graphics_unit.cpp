#include "gfx/graphics_unit.h"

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

}  // namespace gfx
