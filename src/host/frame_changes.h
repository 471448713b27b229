#pragma once
// What a frame changed since the one shown before it, so that the window redraws and sends to
// the display only that part: the wave effect changes a band at the bottom of the screen 60
// times a second, a key usually a few rows.
#include <array>
#include <cstdint>
#include <vector>

#include "host/frame_image.h"
#include "platform/host_port.h"

namespace host {

// A copy of the frame shown last: its visible pixels (as VisiblePixels reads them) and its DAC.
class FrameHistory {
 public:
  // The smallest rectangle holding every pixel of frame that differs from the frame shown
  // last: the whole frame when its size or its DAC changed or nothing is remembered. Then
  // remembers frame as the one shown.
  FrameRect Update(const platform::FrameView& frame);
  // The window lost what it showed: the next Update gives the whole frame.
  void Forget() { remembered_ = false; }

 private:
  bool remembered_ = false;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  std::array<uint8_t, 768> dac_{};
};

}  // namespace host
