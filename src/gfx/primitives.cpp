// Pixels, fills and lines on memory bitmaps. Every pixel these touch lies inside the bitmap:
// PutPixel and GetPixel test their point, ClipLine clips, and Bar and Line drop what would
// fall outside, so that a wrong coordinate never reaches beyond the pixel block.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/bitmap.h"

namespace gfx {

void Bitmap::PutPixel(uint16_t x, uint16_t y, uint8_t color) {
  if (!Contains(x, y)) return;
  *sys::HugeWritable(PixelAddress(x, y), 1) = color;
}

uint8_t Bitmap::GetPixel(uint16_t x, uint16_t y) {
  if (!Contains(x, y)) return 0;
  return *sys::HugeReadable(PixelAddress(x, y), 1);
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

namespace {

// Where the two ends of a segment lie on one axis against 0..last: 10 when both are inside,
// 0 when both are beyond the same edge, anything else when an end has to be clipped.
int AxisCode(int32_t first, int32_t second, int32_t last) {
  int code = first < 0 ? -1 : (first > last ? 1 : 10);
  if (second < 0) {
    code += 1;
  } else if (second > last) {
    code -= 1;
  }
  return code;
}

// One intercept of the clipping: a 32-bit signed numerator (the products wrap as 32-bit values
// do), divided by a 16-bit signed difference widened to 32 bits, truncating toward zero, and
// kept to 16 bits. Exact for coordinates within -16384..16383.
int16_t Intercept(int64_t numerator, int16_t divisor) {
  int64_t wrapped = int32_t(uint32_t(uint64_t(numerator)));
  return int16_t(uint16_t(uint64_t(wrapped / divisor)));
}

}  // namespace

void Bitmap::ClipLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color) {
  const int32_t m = MaxX;
  const int32_t n = MaxY;
  int horizontal = AxisCode(x1, x2, m);
  int vertical = AxisCode(y1, y2, n);
  if (horizontal == 0 || vertical == 0) return;
  if (horizontal == 10 && vertical == 10) {
    Line(uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2), color);
    return;
  }
  // The end points widened, so that no product overflows before Intercept wraps it to 32 bits.
  const int64_t wx1 = x1, wy1 = y1, wx2 = x2, wy2 = y2;
  const int16_t spanX = int16_t(uint16_t(x2 - x1));
  const int16_t spanY = int16_t(uint16_t(y2 - y1));
  int16_t u1 = x1, v1 = y1, u2 = x2, v2 = y2;

  if (x1 < 0) {
    v1 = Intercept(wx2 * wy1 - wx1 * wy2, spanX);
    u1 = 0;
  } else if (x2 < 0) {
    v2 = Intercept(wx2 * wy1 - wx1 * wy2, spanX);
    u2 = 0;
  }
  if (x1 > m) {
    v1 = Intercept(wy1 * (wx2 - m) + wy2 * (m - wx1), spanX);
    u1 = int16_t(m);
  } else if (x2 > m) {
    v2 = Intercept(wy1 * (wx2 - m) + wy2 * (m - wx1), spanX);
    u2 = int16_t(m);
  }
  if ((v1 < 0 && v2 < 0) || (v1 > n && v2 > n)) return;
  // Beyond the exact range an intercept may land anywhere; a vertical clip is then only made
  // when the segment really spans rows, so that nothing divides by zero.
  bool mayClipVertically = spanY != 0;
  if (v1 < 0 || v2 < 0) {
    if (!mayClipVertically) return;
    if (v1 < 0) {
      u1 = Intercept(wx1 * wy2 - wx2 * wy1, spanY);
      v1 = 0;
    } else {
      u2 = Intercept(wx1 * wy2 - wx2 * wy1, spanY);
      v2 = 0;
    }
  }
  if (v1 > n || v2 > n) {
    if (!mayClipVertically) return;
    if (v1 > n) {
      u1 = Intercept(wx1 * (wy2 - n) + wx2 * (n - wy1), spanY);
      v1 = int16_t(n);
    } else {
      u2 = Intercept(wx1 * (wy2 - n) + wx2 * (n - wy1), spanY);
      v2 = int16_t(n);
    }
  }
  Line(uint16_t(u1), uint16_t(v1), uint16_t(u2), uint16_t(v2), color);
}

}  // namespace gfx
