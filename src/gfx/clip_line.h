#pragma once
// The clipping of ClipLine, shared by memory bitmaps and the screen: a segment with signed
// 16-bit ends is clipped edge by edge to 0..maxX by 0..maxY, each intercept computed from the
// unclipped ends with 32-bit products and truncating division.
#include <cstdint>

namespace gfx {

struct ClippedSegment {
  int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// False when nothing of the segment is to be drawn. The clipped ends are exact for coordinates
// within -16384..16383; beyond that (or for a segment passing just outside a corner) an end
// may still lie off the bitmap, which the caller's drawing has to tolerate.
bool ClipSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t maxX, uint16_t maxY,
                 ClippedSegment& clipped);

}  // namespace gfx
