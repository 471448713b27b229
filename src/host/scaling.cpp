#include "host/scaling.h"

#include <algorithm>
#include <cstdint>

namespace host {

int ChooseWindowScale(int frameWidth, int frameHeight, int desktopWidth, int desktopHeight) {
  if (frameWidth <= 0 || frameHeight <= 0) return 1;
  // 90% of the desktop, in whole pixels; 64-bit so that no desktop size can overflow.
  int64_t usableWidth = int64_t(desktopWidth) * 9 / 10;
  int64_t usableHeight = int64_t(desktopHeight) * 9 / 10;
  int64_t scale = std::min(usableWidth / frameWidth, usableHeight / frameHeight);
  return int(std::clamp<int64_t>(scale, 1, 64));
}

Placement Letterbox(int frameWidth, int frameHeight, int outputWidth, int outputHeight) {
  if (frameWidth <= 0 || frameHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return {};
  int scale = std::min(outputWidth / frameWidth, outputHeight / frameHeight);
  int width = frameWidth * scale;
  int height = frameHeight * scale;
  if (scale == 0) {
    // Shrink to the tighter of the two directions, keeping the frame's shape.
    if (int64_t(outputWidth) * frameHeight <= int64_t(outputHeight) * frameWidth) {
      width = outputWidth;
      height = int(std::max<int64_t>(1, int64_t(frameHeight) * outputWidth / frameWidth));
    } else {
      height = outputHeight;
      width = int(std::max<int64_t>(1, int64_t(frameWidth) * outputHeight / frameHeight));
    }
  }
  return Placement{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

}  // namespace host
