// Pixels, fills and lines on memory bitmaps. Every pixel these touch lies inside the bitmap:
// PutPixel and GetPixel test their point, ClipLine clips, and Bar and Line drop what would
// fall outside, so that a wrong coordinate never reaches beyond the pixel block.
#include <algorithm>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/clip_line.h"
#include "gfx/line_walk.h"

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

// The walk follows the coordinates rather than the pixel addresses: for a line inside the
// bitmap the two are the same pixels and the walk ends after the major distance exactly where
// the address would meet the end, and a point outside the bitmap (its coordinates wrapped to
// 16 bits) is simply not plotted.
void Bitmap::Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) {
  if (Rows() == 0) return;
  uint8_t* pixels = RowsWritable(0, uint16_t(Rows() - 1));
  // Held apart from the bitmap, which the pixel writes could otherwise be taken to change.
  const uint32_t columns = Columns();
  const uint32_t rows = Rows();
  const uint32_t top = RowStart[0];
  auto dx = int16_t(uint16_t(x2 - x1));
  auto dy = int16_t(uint16_t(y2 - y1));
  WalkLine(LinePoint{x1, y1}, LinePoint{1, 0}, LinePoint{0, 1}, dx, dy, [&](LinePoint at) {
    auto x = uint16_t(at.X);
    auto y = uint16_t(at.Y);
    if (x < columns && y < rows) pixels[RowStart[y] - top + x] = color;
    return true;
  });
}

void Bitmap::ClipLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color) {
  ClippedSegment clipped;
  if (ClipSegment(x1, y1, x2, y2, MaxX, MaxY, clipped)) {
    Line(uint16_t(clipped.X1), uint16_t(clipped.Y1), uint16_t(clipped.X2), uint16_t(clipped.Y2),
         color);
  }
}

}  // namespace gfx
