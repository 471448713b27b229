// Pixels, fills and lines on memory bitmaps. Every pixel these touch lies inside the bitmap:
// PutPixel and GetPixel test their point, ClipLine clips, and Bar and Line drop what would
// fall outside, so that a wrong coordinate never reaches beyond the pixel block.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/clip_line.h"

namespace gfx {

void Bitmap::PutPixel(uint16_t x, uint16_t y, uint8_t color) {
  if (!Contains(x, y)) return;
  *sys::HugeWritable(PixelAddress(x, y), 1) = color;
}

uint8_t Bitmap::GetPixel(uint16_t x, uint16_t y) {
  if (!Contains(x, y)) return 0;
  return *sys::HugeReadable(PixelAddress(x, y), 1);
}

void Bitmap::GetRow(uint16_t x, uint16_t y, uint32_t count, uint8_t* pixels) {
  // Through the table, so that a bitmap replacing only GetPixel is read as it shows itself.
  for (uint32_t i = 0; i < count; ++i) pixels[i] = GetPixel(uint16_t(x + i), y);
}

void Bitmap::RecolorRow(uint16_t x, uint16_t y, uint32_t count, const uint8_t* recolor) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t pixel = GetPixel(uint16_t(x + i), y);
    if (recolor[pixel] != pixel) PutPixel(uint16_t(x + i), y, recolor[pixel]);
  }
}

void Bitmap::Clear(uint8_t color) {
  if (Rows() == 0) return;
  uint16_t lastRow = uint16_t(Rows() - 1);
  uint8_t* pixels = RowsWritable(0, lastRow);
  for (uint16_t y = 0; y <= lastRow; ++y) {
    std::memset(pixels + (RowStart[y] - RowStart[0]), color, Columns());
  }
}

void Bitmap::Bar(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) {
  if (x1 >= x2) std::swap(x1, x2);
  if (y1 >= y2) std::swap(y1, y2);
  if (!Contains(x1, y1)) return;
  uint16_t lastX = uint16_t(std::min<uint32_t>(x2, Columns() - 1));
  uint16_t lastY = uint16_t(std::min<uint32_t>(y2, Rows() - 1));
  uint8_t* rows = RowsWritable(y1, lastY);
  for (uint16_t y = y1; y <= lastY; ++y) {
    std::memset(rows + (RowStart[y] - RowStart[y1]) + x1, color, lastX - x1 + 1u);
  }
}

void Bitmap::Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color) {
  ClipLine(x1, y1, x2, y1, color);
  ClipLine(x1, y1, x1, y2, color);
  ClipLine(x2, y1, x2, y2, color);
  ClipLine(x1, y2, x2, y2, color);
}

// Bresenham's algorithm from (x1, y1) to (x2, y2), both ends included, with the differences
// taken as 16-bit signed values and the minor axis stepped before the major one when the error
// is not negative, so that a line and its reverse may cover different pixels. The walk follows
// the coordinates rather than the pixel addresses: for a line inside the bitmap the two are the
// same pixels and the walk ends after the major distance exactly where the address would meet
// the end, and a point outside the bitmap is simply not plotted.
void Bitmap::Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) {
  if (Rows() == 0) return;
  uint8_t* pixels = RowsWritable(0, uint16_t(Rows() - 1));
  auto plot = [&](uint16_t x, uint16_t y) {
    if (Contains(x, y)) pixels[RowStart[y] - RowStart[0] + x] = color;
  };
  int16_t dx = int16_t(uint16_t(x2 - x1));
  int16_t dy = int16_t(uint16_t(y2 - y1));
  int xStep = dx < 0 ? -1 : 1;
  int yStep = dy < 0 ? -1 : 1;
  // Wider than the 16-bit error term of the original so that no distance can overflow it; for
  // distances below 16384 the values are the same.
  int32_t distanceX = std::abs(int32_t(dx));
  int32_t distanceY = std::abs(int32_t(dy));
  int32_t a = 2 * distanceX;
  int32_t b = 2 * distanceY;
  uint16_t x = x1;
  uint16_t y = y1;
  if (a > b) {
    int32_t error = b - distanceX;
    for (int32_t step = 0;; ++step) {
      plot(x, y);
      if (step == distanceX) break;
      if (error >= 0) {
        y = uint16_t(y + yStep);
        error -= a;
      }
      x = uint16_t(x + xStep);
      error += b;
    }
  } else {
    int32_t error = a - distanceY;
    for (int32_t step = 0;; ++step) {
      plot(x, y);
      if (step == distanceY) break;
      if (error >= 0) {
        x = uint16_t(x + xStep);
        error -= b;
      }
      y = uint16_t(y + yStep);
      error += a;
    }
  }
}

void Bitmap::ClipLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color) {
  ClippedSegment clipped;
  if (ClipSegment(x1, y1, x2, y2, MaxX, MaxY, clipped)) {
    Line(uint16_t(clipped.X1), uint16_t(clipped.Y1), uint16_t(clipped.X2), uint16_t(clipped.Y2),
         color);
  }
}

}  // namespace gfx
