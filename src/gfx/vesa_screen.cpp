#include "gfx/vesa_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gfx/clip_line.h"
#include "gfx/graphics_unit.h"
#include "platform/machine.h"

namespace gfx {
namespace {

using platform::Access;

constexpr uint32_t WindowSize = 0x10000;
constexpr uint16_t Mode13h = 0x13;
constexpr uint16_t MiscOutputPort = 0x3C2;
constexpr uint8_t Mode13hMiscOutput = 0xE3;
constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;
constexpr uint16_t InputStatusPort = 0x3DA;
constexpr uint8_t VerticalRetrace = 0x08;
constexpr uint8_t WindowReadable = 0x02;

platform::Memory& Mem() { return platform::Pc().Mem(); }

void SetVbeMode(uint16_t mode) {
  platform::Regs regs;
  regs.AX = 0x4F02;
  regs.BX = mode;
  platform::Pc().Int10(regs);
}

uint16_t Read16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// The bytes of a packed image, read strictly inside the block that holds it.
class PackedSource {
 public:
  PackedSource(const uint8_t* bytes, uint32_t size, uint32_t position)
      : bytes_(bytes), size_(size), position_(position) {}
  bool Byte(uint8_t& value) {
    if (size_ - std::min(size_, position_) < 1) return false;
    value = bytes_[position_++];
    return true;
  }
  bool Word(uint16_t& value) {
    if (size_ - std::min(size_, position_) < 2) return false;
    value = Read16(bytes_ + position_);
    position_ += 2;
    return true;
  }
  bool Bytes(uint32_t count, const uint8_t*& at) {
    if (size_ - std::min(size_, position_) < count) return false;
    at = bytes_ + position_;
    position_ += count;
    return true;
  }

 private:
  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t position_;
};

// Frame-buffer offset of row y of a bitmap; rows past RowStart's capacity continue its step.
uint32_t RowOffset(const Bitmap& bitmap, uint32_t y) {
  if (y < MaxRows) return bitmap.RowStart[y];
  return bitmap.RowStart[MaxRows - 1] + (y - (MaxRows - 1)) * bitmap.Width;
}

}  // namespace

void NullWindowFunc(platform::Regs&) {}

void IntWindowFunc(platform::Regs& regs) {
  platform::Regs call = regs;
  call.AX = 0x4F05;
  platform::Pc().Int10(call);
  uint16_t ax = regs.AX;
  regs = call;
  regs.AX = ax;
}

// --- Construction ----------------------------------------------------------------------------

VesaScreen::VesaScreen() {
  Origin = 0;
  platform::Memory& memory = Mem();
  WindowSel = memory.AllocSelector(0);
  WindowAlias = 0;
  ModeInfo = FarPointer{0, uint16_t(memory.GlobalDOSAlloc(ModeInfoSize))};
  VbeInfo = FarPointer{0, uint16_t(memory.GlobalDOSAlloc(VbeInfoSize))};
  WriteBank = NoBank;
  ReadBank = NoBank;
  ModeSet = false;
}

VesaScreen::~VesaScreen() {
  platform::Memory& memory = Mem();
  if (WindowSel != 0) memory.FreeSelector(WindowSel);
  if (WindowAlias != 0) memory.FreeSelector(WindowAlias);
  if (!VbeInfo.IsNil()) memory.GlobalDOSFree(VbeInfo.Sel);
  if (!ModeInfo.IsNil()) memory.GlobalDOSFree(ModeInfo.Sel);
  if (ModeSet) SetVbeMode(SavedMode);
}

// --- VBE queries -----------------------------------------------------------------------------

uint16_t VesaScreen::RealModeSegment(FarPointer buffer) {
  uint32_t base = 0;
  Mem().GetSegmentBase(buffer.Sel, base);
  return uint16_t(base >> 4);
}

void VesaScreen::RewriteRealModePointer(uint16_t field) {
  // segment:offset from the real-mode BIOS becomes selector:offset for protected mode.
  platform::Memory& memory = Mem();
  uint16_t segment = memory.Read16(VbeInfo.Sel, uint32_t(VbeInfo.Offset) + field + 2);
  memory.Write16(VbeInfo.Sel, uint32_t(VbeInfo.Offset) + field + 2,
                 memory.SegmentToDescriptor(segment));
}

uint16_t VesaScreen::Detect() {
  // "VBE2" asks a VBE 2.0 BIOS for the 512-byte form of the block.
  std::memcpy(Mem().Span(VbeInfo.Sel, VbeInfo.Offset, 4, Access::Write), "VBE2", 4);
  platform::SetLow16(RmRegs.EAX, 0x4F00);
  platform::SetLow16(RmRegs.EDI, 0);
  RmRegs.ES = RealModeSegment(VbeInfo);
  RmRegs.SS = 0;
  RmRegs.SP = 0;
  platform::Pc().SimulateRealModeInterrupt(0x10, 1, 0, RmRegs);
  RewriteRealModePointer(vbe::VideoModePtr);
  RewriteRealModePointer(vbe::OemStringPtr);
  return uint16_t(RmRegs.EAX);
}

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
  return granularity != 0 && 64 % granularity == 0;
}

// --- Mode setting ----------------------------------------------------------------------------

void VesaScreen::SetMode(uint16_t mode) {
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
  for (int i = 1; i < MaxRows; ++i) RowStart[i] = RowStart[i - 1] + bytesPerLine;

  // A granularity of 0 would divide by zero; it is taken as one step per bank.
  uint32_t granularityBytes = uint32_t(ModeInfoWord(vbe::WinGranularity)) * 1024;
  uint32_t bankStep = granularityBytes == 0 ? 1 : WindowSize / granularityBytes;
  BankTable[0] = 0;
  for (int i = 1; i < BankCount; ++i) BankTable[i] = uint16_t(BankTable[i - 1] + bankStep);

  uint8_t major = Mem().Read8(VbeInfo.Sel, uint32_t(VbeInfo.Offset) + vbe::VbeVersionMajor);
  uint16_t funcOffset = ModeInfoWord(vbe::WinFuncPtr);
  uint16_t funcSegment = ModeInfoWord(vbe::WinFuncPtr + 2);
  if (major == 2 || (funcOffset == 0 && funcSegment == 0)) {
    WindowFunc = WindowFuncPointer{IntWindowFunc};
  } else {
    platform::Memory& memory = Mem();
    memory.SetSelectorBase(WindowSel, uint32_t(funcSegment) * 16);
    memory.SetSelectorLimit(WindowSel, 0xFFFF);
    if (WindowAlias != 0) memory.FreeSelector(WindowAlias);
    WindowAlias = memory.AllocDStoCSAlias(WindowSel);
    WindowFunc = WindowFuncPointer{nullptr, funcOffset, WindowAlias};
  }

  if ((ModeInfoByte(vbe::WinAAttributes) & WindowReadable) != 0) {
    ReadWindow = 0;
  } else if ((ModeInfoByte(vbe::WinBAttributes) & WindowReadable) != 0) {
    ReadWindow = 1;
  }
  SetVbeMode(mode);  // without bit 15: the BIOS clears the frame buffer
  WriteBank = 0;
  ReadBank = 0;
}

// --- Palette and retrace ---------------------------------------------------------------------

void VesaScreen::SetPalette() {
  platform::Machine& pc = platform::Pc();
  pc.Out(DacWriteIndexPort, 0);
  for (const auto& entry : Palette) {
    for (uint8_t component : entry) pc.Out(DacDataPort, component);
  }
}

void VesaScreen::SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  platform::Machine& pc = platform::Pc();
  const uint8_t components[3] = {uint8_t(red & 0x3F), uint8_t(green & 0x3F), uint8_t(blue & 0x3F)};
  pc.Out(DacWriteIndexPort, index);
  for (int i = 0; i < 3; ++i) {
    Palette[index][i] = components[i];
    pc.Out(DacDataPort, components[i]);
  }
}

void VesaScreen::WaitRetrace() {
  platform::Machine& pc = platform::Pc();
  while ((pc.In(InputStatusPort) & VerticalRetrace) != 0) {
  }
  while ((pc.In(InputStatusPort) & VerticalRetrace) == 0) {
  }
}

// --- Banks -----------------------------------------------------------------------------------

uint32_t VesaScreen::LinearOffset(uint32_t x, uint32_t y) const { return RowOffset(*this, y) + x; }

uint16_t VesaScreen::BankPosition(uint32_t bank) const {
  // Beyond the table (past 30 MB of frame buffer) the positions go on in the table's step.
  if (bank < BankCount) return BankTable[bank];
  return uint16_t(BankTable[BankCount - 1] + (bank - (BankCount - 1)) * BankTable[1]);
}

void VesaScreen::CallWindowFunc(uint8_t window, uint16_t position) {
  platform::Regs regs;
  regs.BX = window;  // BH = 0: set the window
  regs.DX = position;
  if (WindowFunc.Own != nullptr) {
    WindowFunc.Own(regs);
  } else {
    platform::Pc().CallFar(WindowFunc.Sel, WindowFunc.Offset, regs);
  }
}

void VesaScreen::SelectWriteBank(uint16_t bank) {
  if (bank == WriteBank) return;
  WriteBank = bank;
  CallWindowFunc(0, BankPosition(bank));
}

void VesaScreen::SelectReadBank(uint16_t bank) {
  if (bank == ReadBank) return;
  ReadBank = bank;
  CallWindowFunc(uint8_t(ReadWindow), BankPosition(bank));
}

void VesaScreen::AdvanceWriteBank() {
  WriteBank = uint16_t(WriteBank + 1);
  CallWindowFunc(0, BankPosition(WriteBank));
}

void VesaScreen::AdvanceReadBank() {
  ReadBank = uint16_t(ReadBank + 1);
  CallWindowFunc(uint8_t(ReadWindow), BankPosition(ReadBank));
}

// With reads through window A both caches name the one window, so they must agree.
void VesaScreen::ShareWriteBank() {
  if (ReadWindow == 0) ReadBank = WriteBank;
}

void VesaScreen::ShareReadBank() {
  if (ReadWindow == 0) WriteBank = ReadBank;
}

uint8_t* VesaScreen::Window(uint16_t offset, uint32_t count, Access access) {
  return Mem().Span(PixelSel, offset, count, access);
}

// Fills count bytes from the window offset on; a span that reaches the end of the window goes
// on at offset 0 of the next bank. True when it crossed (advancing the write bank).
bool VesaScreen::FillSpan(uint16_t offset, uint32_t count, uint8_t color) {
  uint32_t room = WindowSize - offset;
  if (count < room) {
    if (count > 0) std::memset(Window(offset, count, Access::Write), color, count);
    return false;
  }
  std::memset(Window(offset, room, Access::Write), color, room);
  AdvanceWriteBank();
  if (count > room) std::memset(Window(0, count - room, Access::Write), color, count - room);
  return true;
}

bool VesaScreen::CopySpan(uint16_t offset, const uint8_t* source, uint32_t count) {
  uint32_t room = WindowSize - offset;
  if (count < room) {
    if (count > 0) std::memcpy(Window(offset, count, Access::Write), source, count);
    return false;
  }
  std::memcpy(Window(offset, room, Access::Write), source, room);
  AdvanceWriteBank();
  if (count > room)
    std::memcpy(Window(0, count - room, Access::Write), source + room, count - room);
  return true;
}

// --- Pixels and fills ------------------------------------------------------------------------

void VesaScreen::PutPixel(uint16_t x, uint16_t y, uint8_t color) {
  if (y > MaxY || x > MaxX) return;
  uint32_t linear = LinearOffset(x, y);
  SelectWriteBank(uint16_t(linear >> 16));
  ShareWriteBank();
  *Window(uint16_t(linear), 1, Access::Write) = color;
}

uint8_t VesaScreen::GetPixel(uint16_t x, uint16_t y) {
  if (y > MaxY || x > MaxX) return 0;
  uint32_t linear = LinearOffset(x, y);
  SelectReadBank(uint16_t(linear >> 16));
  ShareReadBank();
  return *Window(uint16_t(linear), 1, Access::Read);
}

void VesaScreen::Clear(uint8_t color) {
  // Whole banks, from the last one down, so that the window ends on bank 0.
  uint32_t top = uint32_t(Width) * Height / WindowSize;
  for (uint32_t bank = top + 1; bank-- > 0;) {
    CallWindowFunc(0, BankPosition(bank));
    std::memset(Window(0, WindowSize, Access::Write), color, WindowSize);
  }
  WriteBank = 0;
  if (ReadWindow == 0) ReadBank = 0;
}

void VesaScreen::Bar(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) {
  if (x1 >= x2) std::swap(x1, x2);
  if (y1 >= y2) std::swap(y1, y2);
  uint32_t rows = uint32_t(y2 - y1) + 1;
  uint32_t cols = uint32_t(x2 - x1) + 1;
  uint32_t linear = LinearOffset(x1, y1);
  SelectWriteBank(uint16_t(linear >> 16));
  uint16_t offset = uint16_t(linear);
  for (uint32_t row = 0; row < rows; ++row) {
    bool crossed = FillSpan(offset, cols, color);
    uint32_t next = uint32_t(offset) + Width;
    offset = uint16_t(next);
    if (next >= WindowSize && !crossed) AdvanceWriteBank();
  }
  ShareWriteBank();
}

void VesaScreen::HLine(uint16_t x1, uint16_t x2, uint16_t y, uint8_t color) {
  if (x1 >= x2) std::swap(x1, x2);
  uint32_t linear = LinearOffset(x1, y);
  SelectWriteBank(uint16_t(linear >> 16));
  FillSpan(uint16_t(linear), uint32_t(x2 - x1) + 1, color);
  ShareWriteBank();
}

void VesaScreen::VLine(uint16_t x, uint16_t y1, uint16_t y2, uint8_t color) {
  if (y1 >= y2) std::swap(y1, y2);
  uint32_t linear = LinearOffset(x, y1);
  SelectWriteBank(uint16_t(linear >> 16));
  uint16_t offset = uint16_t(linear);
  for (uint32_t count = uint32_t(y2 - y1) + 1; count > 0; --count) {
    *Window(offset, 1, Access::Write) = color;
    uint32_t next = uint32_t(offset) + Width;
    offset = uint16_t(next);
    if (next >= WindowSize) AdvanceWriteBank();
  }
  ShareWriteBank();
}

// --- Images ----------------------------------------------------------------------------------

void VesaScreen::PutImage(uint16_t x, uint16_t y, sys::HugePtr source) {
  const uint8_t* header = sys::HugeReadable(source, 4);
  uint16_t width = Read16(header);
  uint16_t height = Read16(header + 2);
  uint32_t linear = LinearOffset(x, y);
  SelectWriteBank(uint16_t(linear >> 16));
  uint16_t offset = uint16_t(linear);
  sys::HugePtr row{source.Offset + 4, source.Sel};
  for (uint32_t r = 0; r < height; ++r) {
    bool crossed = CopySpan(offset, sys::HugeReadable(row, width), width);
    row.Offset += width;
    uint32_t next = uint32_t(offset) + Width;
    offset = uint16_t(next);
    if (next >= WindowSize && !crossed) AdvanceWriteBank();
  }
  ShareWriteBank();
}

void VesaScreen::GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, sys::HugePtr dest) {
  if (x1 >= x2) std::swap(x1, x2);
  if (y1 >= y2) std::swap(y1, y2);
  uint32_t cols = uint32_t(x2 - x1) + 1;
  uint32_t rows = uint32_t(y2 - y1) + 1;
  uint32_t linear = LinearOffset(x1, y1);
  SelectReadBank(uint16_t(linear >> 16));
  uint8_t* header = sys::HugeWritable(dest, 4);
  header[0] = uint8_t(cols);
  header[1] = uint8_t(cols >> 8);
  header[2] = uint8_t(rows);
  header[3] = uint8_t(rows >> 8);
  uint16_t offset = uint16_t(linear);
  sys::HugePtr row{dest.Offset + 4, dest.Sel};
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* to = sys::HugeWritable(row, cols);
    bool crossed = false;
    // Split only when the row's last byte lies past the window; a row ending on its last byte
    // is read whole, and the carry of the step below moves the window.
    if (offset + cols > WindowSize) {
      uint32_t first = WindowSize - offset;
      std::memcpy(to, Window(offset, first, Access::Read), first);
      AdvanceReadBank();
      std::memcpy(to + first, Window(0, cols - first, Access::Read), cols - first);
      crossed = true;
    } else {
      std::memcpy(to, Window(offset, cols, Access::Read), cols);
    }
    row.Offset += cols;
    uint32_t next = uint32_t(offset) + Width;
    offset = uint16_t(next);
    if (next >= WindowSize && !crossed) AdvanceReadBank();
  }
  ShareReadBank();
}

void VesaScreen::PutPacked(uint16_t x, uint16_t y, sys::HugePtr source) {
  // Nothing of an image placed past the right or bottom edge can be seen.
  if (x > MaxX || y > MaxY) return;
  uint32_t available = Mem().ReadableBytes(source.Sel, source.Offset);
  if (available < 10) return;
  const uint8_t* image = sys::HugeReadable(source, available);
  uint16_t tableSize = Read16(image + 8);
  uint32_t rows = tableSize / 2u;
  if (rows == 0) return;
  PackedSource in(image, available, 8u + tableSize);

  uint32_t linear = LinearOffset(x, y);
  SelectWriteBank(uint16_t(linear >> 16));
  uint16_t rowOffset = uint16_t(linear);
  // Rows below the screen are dropped, and so is the rest of a run past the right edge.
  uint32_t lastRow = std::min<uint32_t>(rows - 1, uint32_t(MaxY) - y);
  for (uint32_t row = 0; row <= lastRow; ++row) {
    uint8_t runs = 0;
    if (!in.Byte(runs)) break;
    uint16_t offset = rowOffset;
    uint32_t column = x;
    bool advanced = false;  // the row has moved the window once; it moves it no more
    bool testing = true;    // until a run crosses, each skip and run is tested against the end
    bool damaged = false;
    for (uint8_t run = 0; run < runs; ++run) {
      uint16_t skip = 0;
      uint16_t count = 0;
      const uint8_t* pixels = nullptr;
      if (!in.Word(skip) || !in.Word(count) || !in.Bytes(count, pixels)) {
        damaged = true;
        break;
      }
      column += skip;
      uint32_t visible = column > MaxX ? 0 : std::min<uint32_t>(count, MaxX - column + 1);
      column += count;
      uint32_t skipped = uint32_t(offset) + skip;
      offset = uint16_t(skipped);
      if (!testing) {
        uint32_t room = WindowSize - offset;
        uint32_t fits = std::min(visible, room);
        if (fits > 0) std::memcpy(Window(offset, fits, Access::Write), pixels, fits);
        offset = uint16_t(offset + count);
        continue;
      }
      if (skipped >= WindowSize && !advanced) {
        AdvanceWriteBank();
        advanced = true;
      }
      uint32_t room = WindowSize - offset;
      if (uint32_t(offset) + count >= WindowSize) {
        uint32_t first = std::min(visible, room);
        if (first > 0) std::memcpy(Window(offset, first, Access::Write), pixels, first);
        if (!advanced) {
          AdvanceWriteBank();
          advanced = true;
        }
        if (visible > room)
          std::memcpy(Window(0, visible - room, Access::Write), pixels + room, visible - room);
        testing = false;
      } else if (visible > 0) {
        std::memcpy(Window(offset, visible, Access::Write), pixels, visible);
      }
      offset = uint16_t(offset + count);
    }
    if (damaged) break;
    uint32_t next = uint32_t(rowOffset) + Width;
    rowOffset = uint16_t(next);
    if (next >= WindowSize && !advanced) AdvanceWriteBank();
  }
  ShareWriteBank();
}

// --- Lines -----------------------------------------------------------------------------------

void VesaScreen::Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) {
  uint32_t position = LinearOffset(x1, y1);
  uint32_t end = LinearOffset(x2, y2);
  SelectWriteBank(uint16_t(position >> 16));
  int32_t dx = int16_t(x2 - x1);
  int32_t dy = int16_t(y2 - y1);
  int32_t xStep = dx < 0 ? -1 : 1;
  int32_t yStep = dy < 0 ? -int32_t(Width) : int32_t(Width);
  int32_t adx = std::abs(dx);
  int32_t ady = std::abs(dy);
  int32_t a = 2 * adx;
  int32_t b = 2 * ady;
  bool xMajor = a > b;
  int32_t majorStep = xMajor ? xStep : yStep;
  int32_t minorStep = xMajor ? yStep : xStep;
  int32_t majorGain = xMajor ? b : a;  // added to err on each major step
  int32_t minorCost = xMajor ? a : b;  // taken from err on each minor step
  int32_t err = majorGain - (xMajor ? adx : ady);
  // A line has one pixel more than its major distance; the count only guards a line whose
  // end offset cannot be met (coordinates far off the screen).
  for (int32_t left = std::max(adx, ady) + 1; left > 0; --left) {
    if ((position >> 16) != WriteBank) {
      WriteBank = uint16_t(position >> 16);
      CallWindowFunc(0, BankPosition(WriteBank));
    }
    *Window(uint16_t(position), 1, Access::Write) = color;
    if (position == end) break;
    if (err >= 0) {
      position += uint32_t(minorStep);
      err -= minorCost;
    }
    position += uint32_t(majorStep);
    err += majorGain;
  }
  ShareWriteBank();
}

void VesaScreen::ClipLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color) {
  ClippedSegment clipped;
  if (!ClipSegment(x1, y1, x2, y2, MaxX, MaxY, clipped)) return;
  const int32_t m = MaxX;
  const int32_t n = MaxY;
  int16_t u1 = clipped.X1, v1 = clipped.Y1, u2 = clipped.X2, v2 = clipped.Y2;
  // Truncated intercepts can leave an end just off the screen (a segment passing a corner
  // outside); the banked Line would run on into the next row, so only the pixels of such a
  // segment that lie on the screen are drawn.
  auto inside = [m, n](int32_t u, int32_t v) { return u >= 0 && u <= m && v >= 0 && v <= n; };
  if (!inside(u1, v1) || !inside(u2, v2)) {
    PlotOnScreen(u1, v1, u2, v2, color);
    return;
  }
  Line(uint16_t(u1), uint16_t(v1), uint16_t(u2), uint16_t(v2), color);
}

// Bresenham's walk of Line, on coordinates instead of offsets, plotting only what lies on the
// screen.
void VesaScreen::PlotOnScreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color) {
  int32_t dx = int16_t(uint16_t(x2 - x1));
  int32_t dy = int16_t(uint16_t(y2 - y1));
  int32_t xStep = dx < 0 ? -1 : 1;
  int32_t yStep = dy < 0 ? -1 : 1;
  int32_t adx = std::abs(dx);
  int32_t ady = std::abs(dy);
  bool xMajor = 2 * adx > 2 * ady;
  int32_t err = xMajor ? 2 * ady - adx : 2 * adx - ady;
  int32_t x = x1;
  int32_t y = y1;
  for (int32_t step = 0;; ++step) {
    if (x >= 0 && y >= 0 && x <= MaxX && y <= MaxY) PutPixel(uint16_t(x), uint16_t(y), color);
    if (step == (xMajor ? adx : ady)) break;
    if (err >= 0) {
      if (xMajor) {
        y += yStep;
        err -= 2 * adx;
      } else {
        x += xStep;
        err -= 2 * ady;
      }
    }
    if (xMajor) {
      x += xStep;
      err += 2 * ady;
    } else {
      y += yStep;
      err += 2 * adx;
    }
  }
}

// --- Copies from memory bitmaps --------------------------------------------------------------

void VesaScreen::CopyRect(uint16_t destX, uint16_t destY, const Bitmap& source, uint16_t x1,
                          uint16_t y1, uint16_t x2, uint16_t y2) {
  if (source.PixelSel == FrameSel) return;
  if (y1 > y2) return;
  // A rectangle without a column copies nothing.
  if (x2 < x1) return;
  for (uint32_t r = y1; r <= y2; ++r) {
    sys::HugePtr row{source.Origin + RowOffset(source, r) + x1, source.PixelSel};
    PutRow(row, destX, uint16_t(destY + (r - y1)), uint32_t(x2 - x1) + 1);
  }
}

void VesaScreen::PutRow(sys::HugePtr source, uint16_t x, uint16_t y, uint32_t count) {
  uint16_t bytes = uint16_t(count);
  uint32_t linear = LinearOffset(x, y);
  SelectWriteBank(uint16_t(linear >> 16));
  if (bytes > 0) CopySpan(uint16_t(linear), sys::HugeReadable(source, bytes), bytes);
  ShareWriteBank();
}

}  // namespace gfx
