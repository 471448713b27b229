// The screen as a display: VBE detection, mode setting, the palette and the wait for retrace.
#include "gfx/vesa_screen.h"

#include <cstring>

#include "gfx/graphics_unit.h"
#include "platform/machine.h"

namespace gfx {
namespace {

using platform::Access;

constexpr uint16_t Mode13h = 0x13;
constexpr uint16_t MiscOutputPort = 0x3C2;
constexpr uint8_t Mode13hMiscOutput = 0xE3;
constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;
constexpr uint16_t InputStatusPort = 0x3DA;
constexpr uint8_t VerticalRetrace = 0x08;
constexpr uint8_t WindowReadable = 0x02;

platform::Memory& Mem() { return platform::Pc().Mem(); }

// Takes VBE numbers and plain mode 13h alike, so SetMode and the destructor both switch the
// display through it.
void SetVbeMode(uint16_t mode) {
  platform::Regs regs;
  regs.AX = 0x4F02;
  regs.BX = mode;
  platform::Pc().Int10(regs);
}

}  // namespace

void NullWindowFunc(platform::Regs&) {}

void IntWindowFunc(platform::Regs& regs) {
  platform::Regs call = regs;
  call.AX = 0x4F05;
  platform::Pc().Int10(call);
  // AX is picked up from the untouched registers before the copy back overwrites them; the others
  // return as the interrupt left them.
  uint16_t ax = regs.AX;
  regs = call;
  regs.AX = ax;
}

// --- Construction ----------------------------------------------------------------------------

// The banks (none shown yet), the alias and ModeSet start from their initialisers.
VesaScreen::VesaScreen() {
  Origin = 0;
  platform::Memory& memory = Mem();
  WindowSel = memory.AllocSelector(0);
  // The buffers lie in conventional memory because the real-mode BIOS fills them; the low word
  // kept here is the selector, which the destructor frees.
  ModeInfo = FarPointer{0, uint16_t(memory.GlobalDOSAlloc(ModeInfoSize))};
  VbeInfo = FarPointer{0, uint16_t(memory.GlobalDOSAlloc(VbeInfoSize))};
}

VesaScreen::~VesaScreen() {
  platform::Memory& memory = Mem();
  if (WindowSel != 0) memory.FreeSelector(WindowSel);
  if (WindowAlias != 0) memory.FreeSelector(WindowAlias);
  if (!VbeInfo.IsNil()) memory.GlobalDOSFree(VbeInfo.Sel);
  if (!ModeInfo.IsNil()) memory.GlobalDOSFree(ModeInfo.Sel);
  // Without the flag, a screen that was only asked about its modes would still switch the display
  // when destroyed.
  if (ModeSet) SetVbeMode(SavedMode);
}

// --- VBE queries -----------------------------------------------------------------------------

uint16_t VesaScreen::RealModeSegment(FarPointer buffer) {
  uint32_t base = 0;
  Mem().GetSegmentBase(buffer.Sel, base);
  // A segment counts 16-byte paragraphs: base 23450h gives segment 2345h. The callers pass offset
  // 0 in DI, so the buffer has to start on a paragraph boundary.
  return uint16_t(base >> 4);
}

void VesaScreen::RewriteRealModePointer(uint16_t field) {
  // segment:offset from the real-mode BIOS becomes selector:offset for protected mode.
  platform::Memory& memory = Mem();
  // The segment is the word after the offset, hence the + 2; the offset itself stays valid under
  // the new selector. A second pass over the same block would take that selector for a segment.
  uint16_t segment = memory.Read16(VbeInfo.Sel, uint32_t(VbeInfo.Offset) + field + 2);
  memory.Write16(VbeInfo.Sel, uint32_t(VbeInfo.Offset) + field + 2,
                 memory.SegmentToDescriptor(segment));
}

// SetMode reads the major version from the block filled here, so this has to run before a VBE mode
// is set.
uint16_t VesaScreen::Detect() {
  // "VBE2" asks a VBE 2.0 BIOS for the 512-byte form of the block.
  std::memcpy(Mem().Span(VbeInfo.Sel, VbeInfo.Offset, 4, Access::Write), "VBE2", 4);
  platform::SetLow16(RmRegs.EAX, 0x4F00);
  platform::SetLow16(RmRegs.EDI, 0);
  RmRegs.ES = RealModeSegment(VbeInfo);
  // With SS:SP zero the DPMI host supplies the real-mode stack.
  RmRegs.SS = 0;
  RmRegs.SP = 0;
  platform::Pc().SimulateRealModeInterrupt(0x10, 1, 0, RmRegs);
  RewriteRealModePointer(vbe::VideoModePtr);
  RewriteRealModePointer(vbe::OemStringPtr);
  return uint16_t(RmRegs.EAX);
}

// There is one buffer for all modes: ModeInfoWord and ModeInfoByte read whichever mode was asked
// for last, so SetMode asks again for its own.
uint16_t VesaScreen::GetModeInfo(uint16_t mode) {
  platform::SetLow16(RmRegs.EAX, 0x4F01);
  platform::SetLow16(RmRegs.ECX, mode);
  platform::SetLow16(RmRegs.EDI, 0);
  RmRegs.ES = RealModeSegment(ModeInfo);
  RmRegs.SP = 0;
  RmRegs.SS = 0;
  platform::Pc().SimulateRealModeInterrupt(0x10, 1, 0, RmRegs);
  return uint16_t(RmRegs.EAX);
}

uint16_t VesaScreen::ModeInfoWord(uint16_t field) {
  return Mem().Read16(ModeInfo.Sel, uint32_t(ModeInfo.Offset) + field);
}

uint8_t VesaScreen::ModeInfoByte(uint16_t field) {
  return Mem().Read8(ModeInfo.Sel, uint32_t(ModeInfo.Offset) + field);
}

bool VesaScreen::ModeAvailable(uint16_t mode) {
  if (mode == Mode13h) return true;
  if (mode < 0x100 || mode > 0x11F) return false;
  GetModeInfo(mode);  // its status is not looked at: ModeAttributes decides
  if ((ModeInfoWord(vbe::ModeAttributes) & 1) == 0) return false;
  // The drawing operations step from row to row by Width and keep 1200 row starts; a mode
  // whose rows lie further apart, or that they cannot address, is refused.
  uint16_t width = ModeInfoWord(vbe::XResolution);
  uint16_t height = ModeInfoWord(vbe::YResolution);
  uint16_t granularity = ModeInfoWord(vbe::WinGranularity);
  if (ModeInfoWord(vbe::BytesPerScanLine) != width || width == 0) return false;
  if (height == 0 || height > MaxRows) return false;
  // Granularity is in KB and each bank must begin on a whole step: 4 and 64 pass, 48 and 128 do
  // not. The zero test comes first to keep the remainder from dividing by zero.
  return granularity != 0 && 64 % granularity == 0;
}

// --- Mode setting ----------------------------------------------------------------------------

void VesaScreen::SetMode(uint16_t mode) {
  // CopyRect knows the frame buffer by this selector and copies nothing when it is the source.
  PixelSel = FrameSel;
  Kind = KindScreen;
  ModeSet = true;
  if (mode == Mode13h) {
    SetVbeMode(Mode13h);
    platform::Pc().Out(MiscOutputPort, Mode13hMiscOutput);
    WindowFunc = WindowFuncPointer{NullWindowFunc};
    Width = 320;
    Height = 200;
    MaxX = 319;
    MaxY = 199;
    RowStart[0] = 0;
    // Row 199 starts at 63680 and ends at 63999, below 65536, so each visible pixel is in bank 0.
    for (int i = 1; i < MaxRows; ++i) RowStart[i] = RowStart[i - 1] + 320;
    return;
  }

  GetModeInfo(mode);
  Width = ModeInfoWord(vbe::XResolution);
  Height = ModeInfoWord(vbe::YResolution);
  MaxX = uint16_t(Width - 1);
  MaxY = uint16_t(Height - 1);
  uint16_t bytesPerLine = ModeInfoWord(vbe::BytesPerScanLine);
  RowStart[0] = 0;
  // The table steps by BytesPerScanLine while the drawing code steps by Width; ModeAvailable
  // accepts only modes where the two agree.
  for (int i = 1; i < MaxRows; ++i) RowStart[i] = RowStart[i - 1] + bytesPerLine;

  // A granularity of 0 would divide by zero; it is taken as one step per bank.
  uint32_t granularityBytes = uint32_t(ModeInfoWord(vbe::WinGranularity)) * 1024;
  // With a granularity of 4 KB a bank is 65536 / 4096 = 16 steps, so bank 3 is shown at position
  // 48; with 64 KB, position and bank number are the same.
  uint32_t bankStep = granularityBytes == 0 ? 1 : WindowSize / granularityBytes;
  BankTable[0] = 0;
  for (int i = 1; i < BankCount; ++i) BankTable[i] = uint16_t(BankTable[i - 1] + bankStep);

  uint8_t major = Mem().Read8(VbeInfo.Sel, uint32_t(VbeInfo.Offset) + vbe::VbeVersionMajor);
  uint16_t funcOffset = ModeInfoWord(vbe::WinFuncPtr);
  uint16_t funcSegment = ModeInfoWord(vbe::WinFuncPtr + 2);
  // A pointer of 0:0 means that the BIOS offers no window function to call directly, which leaves
  // the interrupt.
  if (major == 2 || (funcOffset == 0 && funcSegment == 0)) {
    WindowFunc = WindowFuncPointer{IntWindowFunc};
  } else {
    platform::Memory& memory = Mem();
    // Segment C000h becomes base C0000h. Base and limit are set before the alias is made, because
    // code cannot be called through a data selector and the alias is to describe this segment.
    // Freeing the old alias first keeps repeated mode sets from using up selectors.
    memory.SetSelectorBase(WindowSel, uint32_t(funcSegment) * 16);
    memory.SetSelectorLimit(WindowSel, 0xFFFF);
    if (WindowAlias != 0) memory.FreeSelector(WindowAlias);
    WindowAlias = memory.AllocDStoCSAlias(WindowSel);
    WindowFunc = WindowFuncPointer{nullptr, funcOffset, WindowAlias};
  }

  // Window A is preferred for reading. Reads and writes then move the same window, so a change of
  // bank for one also changes what the other sees.
  if ((ModeInfoByte(vbe::WinAAttributes) & WindowReadable) != 0) {
    ReadWindow = 0;
  } else if ((ModeInfoByte(vbe::WinBAttributes) & WindowReadable) != 0) {
    ReadWindow = 1;
  }
  SetVbeMode(mode);  // without bit 15: the BIOS clears the frame buffer
  // These record what the windows show after the mode set; a wrong bank here would make the
  // drawing operations skip a move they need.
  WriteBank = 0;
  ReadBank = 0;
}

// --- Palette and retrace ---------------------------------------------------------------------

void VesaScreen::SetPalette() {
  platform::Machine& pc = platform::Pc();
  // The DAC moves to the next entry after every three data bytes, so a single index write serves
  // all 256 entries.
  pc.Out(DacWriteIndexPort, 0);
  for (const auto& entry : Palette) {
    for (uint8_t component : entry) pc.Out(DacDataPort, component);
  }
}

void VesaScreen::SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  platform::Machine& pc = platform::Pc();
  // The DAC takes six bits per component. Larger values wrap rather than saturate: 63 stays 63,
  // but 64 becomes 0. Palette keeps the masked values, so a later SetPalette sends the same
  // colours.
  const uint8_t components[3] = {uint8_t(red & 0x3F), uint8_t(green & 0x3F), uint8_t(blue & 0x3F)};
  pc.Out(DacWriteIndexPort, index);
  for (int i = 0; i < 3; ++i) {
    Palette[index][i] = components[i];
    pc.Out(DacDataPort, components[i]);
  }
}

// The first loop lets a retrace already under way run out and the second waits for the next to
// begin, so the caller gets a whole interval. With the second loop alone, a call late in a retrace
// would return with little of it left.
void VesaScreen::WaitRetrace() {
  platform::Machine& pc = platform::Pc();
  while ((pc.In(InputStatusPort) & VerticalRetrace) != 0) {
  }
  while ((pc.In(InputStatusPort) & VerticalRetrace) == 0) {
  }
}

}  // namespace gfx
