#pragma once
// Bresenham's walk of a line, the one walk behind Line on memory bitmaps and on the screen:
// both ends included, one pixel more than the major distance, the differences taken as 16-bit
// signed values, and the minor axis stepped before the major one when the error is not
// negative, so that a line and its reverse may cover different pixels. The error is kept wider
// than the 16-bit term of the original so that no distance can overflow it; for distances
// below 16384 the values are the same.
//
// What a position on the line is belongs to the caller: a point of a bitmap (LinePoint), or an
// offset into the banked frame buffer, where a column step adds 1 and a row step the row's
// bytes, so that the screen's walk moves its offset by one addition per step.
#include <cstdint>
#include <cstdlib>

namespace gfx {

struct LinePoint {
  int32_t X = 0;
  int32_t Y = 0;

  LinePoint& operator+=(LinePoint step) {
    X += step.X;
    Y += step.Y;
    return *this;
  }
  LinePoint operator-() const { return LinePoint{-X, -Y}; }
};

// The positions of the line from AT by (dx, dy) columns and rows, in order: plot(position) for
// each. COLUMN and ROW are what one step right and one step down add to a position. A plot that
// returns false ends the walk at its pixel.
template <typename Position, typename Plot>
void WalkLine(Position at, Position column, Position row, int16_t dx, int16_t dy, Plot&& plot) {
  const int32_t distanceX = std::abs(int32_t(dx));
  const int32_t distanceY = std::abs(int32_t(dy));
  const bool xMajor = distanceX > distanceY;
  const int32_t major = xMajor ? distanceX : distanceY;
  const int32_t minor = xMajor ? distanceY : distanceX;
  const Position xStep = dx < 0 ? -column : column;
  const Position yStep = dy < 0 ? -row : row;
  const Position majorStep = xMajor ? xStep : yStep;
  const Position minorStep = xMajor ? yStep : xStep;
  const int32_t minorCost = 2 * major;  // taken from the error on each minor step
  const int32_t majorGain = 2 * minor;  // added to the error on each major step
  int32_t error = majorGain - major;
  for (int32_t left = major;; --left) {
    if (!plot(at) || left == 0) return;
    if (error >= 0) {
      at += minorStep;
      error -= minorCost;
    }
    at += majorStep;
    error += majorGain;
  }
}

}  // namespace gfx
