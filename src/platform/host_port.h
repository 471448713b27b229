#pragma once
// What the emulated PC needs from the real machine it runs on. The SDL2 window and the headless
// driver implement it; the machine calls it only from the program's own flow (at safe points),
// never from another thread.
#include <cstddef>
#include <cstdint>

namespace platform {

// The host's request that the program end in order (the window's close button, the end of a
// headless key script). Thrown from Idle or Poll, caught in main, which then runs the reader's
// orderly shutdown and exits 0.
struct QuitRequest {};

// What the display shows at a refresh.
struct FrameView {
  bool Graphics = false;          // false: a text mode (the terminal is the console)
  uint16_t Mode = 3;              // the video mode number (VBE number for VESA modes)
  uint16_t Width = 0;             // visible pixels per row
  uint16_t Height = 0;            // visible rows
  uint32_t BytesPerLine = 0;      // distance between rows in Vram
  const uint8_t* Vram = nullptr;  // the frame buffer, from its start
  size_t VramSize = 0;
  const uint8_t* Dac = nullptr;  // 256 entries of red, green, blue, each 0..63
  uint64_t Serial = 0;           // changes whenever Vram or Dac changed since the last frame
};

class HostPort {
 public:
  virtual ~HostPort() = default;

  // Monotonic time in microseconds: real time under the window, virtual time headless.
  virtual uint64_t NowMicros() = 0;
  // The program has nothing to do until deadlineMicros (the next display refresh): wait until
  // then or until input arrives, and hand input to the machine. Headless, virtual time jumps.
  virtual void Idle(uint64_t deadlineMicros) = 0;
  // A safe point that must not wait: take pending input, if any.
  virtual void Poll() = 0;
  // The display refreshed (the start of a vertical retrace): show the frame if it changed.
  virtual void Refresh(const FrameView& frame) = 0;
  // A video mode was set: graphics opens the window, text mode gives the terminal back.
  virtual void VideoModeChanged(const FrameView& frame) = 0;
};

}  // namespace platform
