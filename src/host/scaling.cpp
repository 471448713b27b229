#include "host/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace host {
namespace {

// The picture's size when it fills the space at its own shape: the limiting side whole, the
// other in proportion, rounded down so that it stays inside.
struct Size {
  int64_t Width = 0, Height = 0;
};

bool WidthLimits(int64_t frameWidth, int64_t frameHeight, int64_t spaceWidth, int64_t spaceHeight) {
  return spaceWidth * frameHeight <= spaceHeight * frameWidth;
}

Size Filling(int64_t frameWidth, int64_t frameHeight, int64_t spaceWidth, int64_t spaceHeight) {
  if (WidthLimits(frameWidth, frameHeight, spaceWidth, spaceHeight)) {
    return {spaceWidth, std::max<int64_t>(1, frameHeight * spaceWidth / frameWidth)};
  }
  return {std::max<int64_t>(1, frameWidth * spaceHeight / frameHeight), spaceHeight};
}

Placement Centred(int64_t width, int64_t height, int64_t spaceWidth, int64_t spaceHeight) {
  return Placement{int((spaceWidth - width) / 2), int((spaceHeight - height) / 2), int(width),
                   int(height)};
}

// Device pixels from units of `density` each; a space too large to count is treated as absent.
int64_t DevicePixels(int units, double density) {
  double pixels = std::floor(double(units) * density);
  if (!(pixels >= 1.0) || pixels > 1e9) return 0;
  return int64_t(pixels);
}

}  // namespace

Fit FitFrame(int frameWidth, int frameHeight, int spaceWidth, int spaceHeight, double density,
             Scaling scaling) {
  int64_t width = DevicePixels(spaceWidth, density);
  int64_t height = DevicePixels(spaceHeight, density);
  if (frameWidth <= 0 || frameHeight <= 0 || width == 0 || height == 0) return {};
  int64_t whole = std::min(width / frameWidth, height / frameHeight);
  Size filling = Filling(frameWidth, frameHeight, width, height);
  // A whole multiple is kept when it fills at least 90% of the side that limits the picture.
  bool wholeFillsEnough = whole * frameWidth * 10 >= filling.Width * 9 &&
                          whole * frameHeight * 10 >= filling.Height * 9;
  if (whole >= 1 && (wholeFillsEnough || scaling == Scaling::WholePixels)) {
    return Fit{Centred(whole * frameWidth, whole * frameHeight, width, height), int(whole), false};
  }
  // The next whole scale at or above the target, so that the average only ever shrinks; a
  // picture that must shrink is averaged from its own pixels.
  int64_t enlarged = std::max<int64_t>({1, (filling.Width + frameWidth - 1) / frameWidth,
                                        (filling.Height + frameHeight - 1) / frameHeight});
  return Fit{Centred(filling.Width, filling.Height, width, height), int(enlarged), true};
}

double LimitingSideShare(const Fit& fit, int frameWidth, int frameHeight, int spaceWidth,
                         int spaceHeight) {
  if (frameWidth <= 0 || frameHeight <= 0 || spaceWidth <= 0 || spaceHeight <= 0) return 0;
  if (WidthLimits(frameWidth, frameHeight, spaceWidth, spaceHeight)) {
    return double(fit.Place.Width) / spaceWidth;
  }
  return double(fit.Place.Height) / spaceHeight;
}

int ChooseWindowScale(int frameWidth, int frameHeight, int desktopWidth, int desktopHeight) {
  if (frameWidth <= 0 || frameHeight <= 0) return 1;
  // 90% of the desktop, in whole pixels; 64-bit so that no desktop size can overflow.
  int64_t usableWidth = int64_t(desktopWidth) * 9 / 10;
  int64_t usableHeight = int64_t(desktopHeight) * 9 / 10;
  int64_t scale = std::min(usableWidth / frameWidth, usableHeight / frameHeight);
  return int(std::clamp<int64_t>(scale, 1, 64));
}

Placement Letterbox(int frameWidth, int frameHeight, int outputWidth, int outputHeight) {
  return FitFrame(frameWidth, frameHeight, outputWidth, outputHeight, 1.0, Scaling::WholePixels)
      .Place;
}

}  // namespace host
