// The screen's drawing operations on the banked frame buffer. Single pixels and lines bring
// their bank into a window themselves; fills and copies walk the banks with a BankCursor.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "gfx/bank_cursor.h"
#include "gfx/clip_line.h"
#include "gfx/graphics_unit.h"
#include "gfx/line_walk.h"
#include "gfx/packed_image.h"
#include "gfx/vesa_screen.h"
#include "platform/byte_reader.h"
#include "platform/machine.h"

namespace gfx {
namespace {

using platform::Access;
using Window = BankCursor::Window;

// The bytes of a packed image, read in order strictly inside image[0..size): each read
// returns false, reading nothing, where the image would run past its end.
class PackedSource {
 public:
  PackedSource(const uint8_t* image, uint32_t size, uint32_t position)
      : reader_(std::span<const uint8_t>(image, size), position) {}
  bool Byte(uint8_t& value) { return reader_.ReadByte(value); }
  bool Word(uint16_t& value) { return reader_.ReadU16LE(value); }
  bool Bytes(uint32_t count, const uint8_t*& at) { return reader_.Take(count, at); }
  // One run: its skip, its count and where its count pixels are.
  bool Run(uint16_t& skip, uint16_t& count, const uint8_t*& pixels) {
    return Word(skip) && Word(count) && Bytes(count, pixels);
  }

 private:
  platform::ByteReader reader_;
};

// Splits count bytes of the frame buffer from linear on at the ends of the 64 KB banks:
// onPiece(bank, offset in the window, bytes before this piece, bytes in it) for each piece.
template <typename OnPiece>
void ForEachBankPiece(uint32_t linear, uint32_t count, OnPiece&& onPiece) {
  for (uint32_t done = 0; done < count;) {
    uint16_t offset = uint16_t(linear);
    uint32_t piece = std::min(count - done, VesaScreen::WindowSize - offset);
    onPiece(uint16_t(linear >> 16), offset, done, piece);
    done += piece;
    linear += piece;
  }
}

}  // namespace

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

void VesaScreen::GetRow(uint16_t x, uint16_t y, uint32_t count, uint8_t* pixels) {
  uint32_t shown = ShownOfRow(x, y, count);
  std::memset(pixels + shown, 0, count - shown);
  if (shown == 0) return;
  ForEachBankPiece(LinearOffset(x, y), shown,
                   [&](uint16_t bank, uint16_t offset, uint32_t done, uint32_t piece) {
                     SelectReadBank(bank);
                     std::memcpy(pixels + done, Window(offset, piece, Access::Read), piece);
                   });
  ShareReadBank();
}

// Within one bank every GetPixel after the first and every PutPixel after the first change
// find their window already there, so a piece moves the read window at its start and the write
// window at its first change, exactly as the pixel-by-pixel walk does.
void VesaScreen::RecolorRow(uint16_t x, uint16_t y, uint32_t count, const uint8_t* recolor) {
  uint32_t shown = ShownOfRow(x, y, count);
  if (shown == 0) return;
  ForEachBankPiece(LinearOffset(x, y), shown,
                   [&](uint16_t bank, uint16_t offset, uint32_t, uint32_t piece) {
                     SelectReadBank(bank);
                     ShareReadBank();
                     const uint8_t* from = Window(offset, piece, Access::Read);
                     uint8_t* to = nullptr;
                     for (uint32_t i = 0; i < piece; ++i) {
                       uint8_t pixel = from[i];
                       if (recolor[pixel] == pixel) continue;
                       if (to == nullptr) {
                         SelectWriteBank(bank);
                         ShareWriteBank();
                         to = Window(offset, piece, Access::Write);
                       }
                       to[i] = recolor[pixel];
                     }
                   });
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
  BankCursor cursor(*this, Window::Write, LinearOffset(x1, y1));
  for (uint32_t row = 0; row < rows; ++row) {
    cursor.Fill(cols, color);
    cursor.NextRow();
  }
}

void VesaScreen::HLine(uint16_t x1, uint16_t x2, uint16_t y, uint8_t color) {
  if (x1 >= x2) std::swap(x1, x2);
  BankCursor cursor(*this, Window::Write, LinearOffset(x1, y));
  cursor.Fill(uint32_t(x2 - x1) + 1, color);
}

void VesaScreen::VLine(uint16_t x, uint16_t y1, uint16_t y2, uint8_t color) {
  if (y1 >= y2) std::swap(y1, y2);
  BankCursor cursor(*this, Window::Write, LinearOffset(x, y1));
  for (uint32_t count = uint32_t(y2 - y1) + 1; count > 0; --count) {
    cursor.Fill(1, color);
    cursor.NextRow();
  }
}

// --- Images ----------------------------------------------------------------------------------

void VesaScreen::PutImage(uint16_t x, uint16_t y, sys::HugePtr source) {
  const uint8_t* header = sys::HugeReadable(source, 4);
  uint16_t width = platform::ReadU16LE(header);
  uint16_t height = platform::ReadU16LE(header + 2);
  BankCursor cursor(*this, Window::Write, LinearOffset(x, y));
  for (uint32_t r = 0; r < height; ++r) {
    cursor.Put(sys::HugeReadable(RawImageRow(source, r, width), width), width);
    cursor.NextRow();
  }
}

void VesaScreen::GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, sys::HugePtr dest) {
  if (x1 >= x2) std::swap(x1, x2);
  if (y1 >= y2) std::swap(y1, y2);
  uint32_t cols = uint32_t(x2 - x1) + 1;
  uint32_t rows = uint32_t(y2 - y1) + 1;
  BankCursor cursor(*this, Window::Read, LinearOffset(x1, y1));
  uint8_t* header = sys::HugeWritable(dest, 4);
  platform::WriteU16LE(header, uint16_t(cols));
  platform::WriteU16LE(header + 2, uint16_t(rows));
  for (uint32_t r = 0; r < rows; ++r) {
    cursor.Get(sys::HugeWritable(RawImageRow(dest, r, cols), cols), cols);
    cursor.NextRow();
  }
}

void VesaScreen::PutPacked(uint16_t x, uint16_t y, sys::HugePtr source) {
  // Nothing of an image placed past the right or bottom edge can be seen.
  if (x > MaxX || y > MaxY) return;
  uint32_t available = platform::Pc().Mem().ReadableBytes(source.Sel, source.Offset);
  if (available < PackedHeaderSize + 2) return;
  const uint8_t* image = sys::HugeReadable(source, available);
  uint16_t tableSize = platform::ReadU16LE(image + PackedHeaderSize);
  uint32_t rows = tableSize / 2u;
  if (rows == 0) return;
  PackedSource in(image, available, PackedHeaderSize + tableSize);
  BankCursor cursor(*this, Window::Write, LinearOffset(x, y));
  // Rows below the screen are dropped, and so is the rest of a run past the right edge.
  uint32_t lastRow = std::min<uint32_t>(rows - 1, uint32_t(MaxY) - y);
  for (uint32_t row = 0; row <= lastRow; ++row) {
    uint8_t runs = 0;
    if (!in.Byte(runs)) return;
    uint32_t column = x;
    for (uint8_t run = 0; run < runs; ++run) {
      uint16_t skip = 0;
      uint16_t count = 0;
      const uint8_t* pixels = nullptr;
      if (!in.Run(skip, count, pixels)) return;
      column += skip;
      uint32_t shown = column > MaxX ? 0 : std::min<uint32_t>(count, MaxX - column + 1);
      column += count;
      cursor.Skip(skip);
      cursor.Put(pixels, count, shown);
    }
    cursor.NextRow();
  }
}

// --- Lines -----------------------------------------------------------------------------------

void VesaScreen::Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) {
  uint32_t start = LinearOffset(x1, y1);
  uint32_t end = LinearOffset(x2, y2);
  SelectWriteBank(uint16_t(start >> 16));
  auto dx = int16_t(x2 - x1);
  auto dy = int16_t(y2 - y1);
  if (dy == 0) {
    LevelLine(start, uint32_t(std::abs(int32_t(dx))) + 1, dx < 0 ? -1 : 1, color);
    return;
  }
  // The walk steps through frame-buffer offsets, a row being Width bytes; it ends where the
  // offset meets the end's, or after the major distance when it cannot (coordinates far off
  // the screen). The window's bytes are reached once per bank the line passes through.
  uint8_t* window = nullptr;
  WalkLine(start, uint32_t(1), uint32_t(Width), dx, dy, [&](uint32_t position) {
    if ((position >> 16) != WriteBank) {
      WriteBank = uint16_t(position >> 16);
      CallWindowFunc(0, BankPosition(WriteBank));
      window = nullptr;
    }
    if (window == nullptr) window = Window(0, WindowSize, Access::Write);
    window[uint16_t(position)] = color;
    return position != end;
  });
  ShareWriteBank();
}

// A line along a row, in one piece per bank: the pixels and the window moves of the walk of
// Line, pixel by pixel from position on, step -1 or 1.
void VesaScreen::LevelLine(uint32_t position, uint32_t count, int32_t step, uint8_t color) {
  while (count > 0) {
    if ((position >> 16) != WriteBank) {
      WriteBank = uint16_t(position >> 16);
      CallWindowFunc(0, BankPosition(WriteBank));
    }
    uint32_t offset = position & 0xFFFF;
    uint32_t piece = std::min(count, step > 0 ? WindowSize - offset : offset + 1);
    uint32_t first = step > 0 ? offset : offset + 1 - piece;
    std::memset(Window(uint16_t(first), piece, Access::Write), color, piece);
    position = step > 0 ? position + piece : position - piece;
    count -= piece;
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

// The walk of Line on coordinates instead of offsets, plotting only what lies on the screen.
void VesaScreen::PlotOnScreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color) {
  auto dx = int16_t(uint16_t(x2 - x1));
  auto dy = int16_t(uint16_t(y2 - y1));
  WalkLine(LinePoint{x1, y1}, LinePoint{1, 0}, LinePoint{0, 1}, dx, dy, [&](LinePoint at) {
    if (at.X >= 0 && at.Y >= 0 && at.X <= MaxX && at.Y <= MaxY) {
      PutPixel(uint16_t(at.X), uint16_t(at.Y), color);
    }
    return true;
  });
}

// --- Copies from memory bitmaps --------------------------------------------------------------

void VesaScreen::CopyRect(uint16_t destX, uint16_t destY, const Bitmap& source, uint16_t x1,
                          uint16_t y1, uint16_t x2, uint16_t y2) {
  if (source.PixelSel == FrameSel) return;
  // A bitmap without pixels (a picture that could not be loaded) has nothing to copy.
  if (source.PixelSel == 0 || source.Width == 0 || source.Height == 0) return;
  if (y1 > y2) return;
  // A rectangle without a column copies nothing.
  if (x2 < x1) return;
  uint32_t rows = uint32_t(y2 - y1) + 1;
  uint16_t bytes = uint16_t(uint32_t(x2 - x1) + 1);
  auto sourceRow = [&](uint32_t r) {
    return sys::HugePtr{source.Origin + FrameRowOffset(source, r) + x1, source.PixelSel};
  };
  // One cursor walks the rows when each row ends in the bank the next one starts in, as it
  // does unless a row is longer than the screen is wide or the rows run past row 65535 (which
  // wraps to the top); otherwise each row finds its own bank.
  if (bytes > Width || uint32_t(destY) + rows > 0x10000) {
    for (uint32_t r = y1; r <= y2; ++r) {
      PutRow(sourceRow(r), destX, uint16_t(destY + (r - y1)), bytes);
    }
    return;
  }
  BankCursor cursor(*this, Window::Write, LinearOffset(destX, destY));
  for (uint32_t r = y1; r <= y2; ++r) {
    if (r > y1) cursor.NextRow();
    if (bytes > 0) cursor.Put(sys::HugeReadable(sourceRow(r), bytes), bytes);
  }
}

void VesaScreen::PutRow(sys::HugePtr source, uint16_t x, uint16_t y, uint32_t count) {
  uint16_t bytes = uint16_t(count);
  BankCursor cursor(*this, Window::Write, LinearOffset(x, y));
  if (bytes > 0) cursor.Put(sys::HugeReadable(source, bytes), bytes);
}

}  // namespace gfx
