// Moving the screen's windows over the frame buffer: the bank caches, the window routine, and
// the cursor the fills and copies walk the banks with.
#include "gfx/bank_cursor.h"

#include <algorithm>
#include <cstring>

#include "gfx/vesa_screen.h"
#include "platform/machine.h"

namespace gfx {

using platform::Access;

uint32_t FrameRowOffset(const Bitmap& bitmap, uint32_t y) {
  if (y < MaxRows) return bitmap.RowStart[y];
  return bitmap.RowStart[MaxRows - 1] + (y - (MaxRows - 1)) * bitmap.Width;
}

// --- The screen's banks ----------------------------------------------------------------------

uint32_t VesaScreen::LinearOffset(uint32_t x, uint32_t y) const {
  return FrameRowOffset(*this, y) + x;
}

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
  return platform::Pc().Mem().Span(PixelSel, offset, count, access);
}

// --- The cursor ------------------------------------------------------------------------------

BankCursor::BankCursor(VesaScreen& screen, Window window, uint32_t linear)
    : screen_(screen), window_(window), rowStart_(uint16_t(linear)), offset_(uint16_t(linear)) {
  if (window_ == Window::Write) {
    screen_.SelectWriteBank(uint16_t(linear >> 16));
  } else {
    screen_.SelectReadBank(uint16_t(linear >> 16));
  }
}

BankCursor::~BankCursor() {
  if (window_ == Window::Write) {
    screen_.ShareWriteBank();
  } else {
    screen_.ShareReadBank();
  }
}

void BankCursor::MoveOn() {
  if (movedOn_) return;
  movedOn_ = true;
  windowBytes_ = nullptr;
  if (window_ == Window::Write) {
    screen_.AdvanceWriteBank();
  } else {
    screen_.AdvanceReadBank();
  }
}

// The whole window is fetched on the first span in a bank, so a cursor that writes nothing
// leaves the frame unchanged for the host.
uint8_t* BankCursor::Bytes(uint16_t offset, uint32_t count) {
  (void)count;  // offset + count <= WindowSize: Span splits every span at the window's end
  if (windowBytes_ == nullptr) {
    Access access = window_ == Window::Write ? Access::Write : Access::Read;
    windowBytes_ = screen_.Window(0, VesaScreen::WindowSize, access);
  }
  return windowBytes_ + offset;
}

// The one place a span crosses the end of the window: the part up to the end is handled in
// this bank, the window moves on, and the rest is handled from offset 0. A span that ends
// exactly at the end of the window moves it too, with nothing left for the new bank. onPiece
// gets the window bytes, how far into the span they start, and how many there are.
template <typename OnPiece>
void BankCursor::Span(uint32_t count, uint32_t shown, OnPiece&& onPiece) {
  uint32_t room = VesaScreen::WindowSize - offset_;
  if (count < room) {
    if (shown > 0) onPiece(Bytes(offset_, shown), 0u, shown);
  } else {
    uint32_t first = std::min(shown, room);
    if (first > 0) onPiece(Bytes(offset_, first), 0u, first);
    MoveOn();
    if (shown > room) onPiece(Bytes(0, shown - room), room, shown - room);
  }
  offset_ = uint16_t(offset_ + count);
}

void BankCursor::Fill(uint32_t count, uint8_t color) {
  Span(count, count, [color](uint8_t* to, uint32_t, uint32_t n) { std::memset(to, color, n); });
}

void BankCursor::Put(const uint8_t* source, uint32_t count, uint32_t shown) {
  Span(count, shown,
       [source](uint8_t* to, uint32_t from, uint32_t n) { std::memcpy(to, source + from, n); });
}

void BankCursor::Get(uint8_t* dest, uint32_t count) {
  Span(count, count,
       [dest](uint8_t* from, uint32_t to, uint32_t n) { std::memcpy(dest + to, from, n); });
}

void BankCursor::Skip(uint32_t count) {
  uint32_t skipped = uint32_t(offset_) + count;
  offset_ = uint16_t(skipped);
  if (skipped >= VesaScreen::WindowSize) MoveOn();
}

void BankCursor::NextRow() {
  uint32_t next = uint32_t(rowStart_) + screen_.Width;
  rowStart_ = uint16_t(next);
  offset_ = rowStart_;
  if (next >= VesaScreen::WindowSize) MoveOn();
  movedOn_ = false;
}

}  // namespace gfx
