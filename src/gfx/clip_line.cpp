#include "gfx/clip_line.h"

namespace gfx {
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

// One intercept: a 32-bit signed numerator (the products wrap as 32-bit values do), divided by
// a 16-bit signed difference widened to 32 bits, truncating toward zero, and kept to 16 bits.
int16_t Intercept(int64_t numerator, int16_t divisor) {
  int64_t wrapped = int32_t(uint32_t(uint64_t(numerator)));
  return int16_t(uint16_t(uint64_t(wrapped / divisor)));
}

}  // namespace

bool ClipSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t maxX, uint16_t maxY,
                 ClippedSegment& clipped) {
  const int32_t m = maxX;
  const int32_t n = maxY;
  int horizontal = AxisCode(x1, x2, m);
  int vertical = AxisCode(y1, y2, n);
  if (horizontal == 0 || vertical == 0) return false;
  clipped = ClippedSegment{x1, y1, x2, y2};
  if (horizontal == 10 && vertical == 10) return true;

  // The end points widened, so that no product overflows before Intercept wraps it to 32 bits.
  const int64_t wx1 = x1, wy1 = y1, wx2 = x2, wy2 = y2;
  const int16_t spanX = int16_t(uint16_t(x2 - x1));
  const int16_t spanY = int16_t(uint16_t(y2 - y1));
  int16_t& u1 = clipped.X1;
  int16_t& v1 = clipped.Y1;
  int16_t& u2 = clipped.X2;
  int16_t& v2 = clipped.Y2;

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
  if ((v1 < 0 && v2 < 0) || (v1 > n && v2 > n)) return false;
  // Beyond the exact range an intercept may land anywhere; a vertical clip is then only made
  // when the segment really spans rows, so that nothing divides by zero.
  if ((v1 < 0 || v2 < 0 || v1 > n || v2 > n) && spanY == 0) return false;
  if (v1 < 0) {
    u1 = Intercept(wx1 * wy2 - wx2 * wy1, spanY);
    v1 = 0;
  } else if (v2 < 0) {
    u2 = Intercept(wx1 * wy2 - wx2 * wy1, spanY);
    v2 = 0;
  }
  if (v1 > n) {
    u1 = Intercept(wx1 * (wy2 - n) + wx2 * (n - wy1), spanY);
    v1 = int16_t(n);
  } else if (v2 > n) {
    u2 = Intercept(wx1 * (wy2 - n) + wx2 * (n - wy1), spanY);
    v2 = int16_t(n);
  }
  return true;
}

}  // namespace gfx
