/*
 * Turns the emulated frame, palette indices in VRAM plus a DAC, into pixels the host can use. Both
 * ways out, the plain index copy and the enlarged ARGB picture, ask ReadableBytes how much of a
 * row exists before touching VRAM, and give index 0 for the rest. The drawing code takes its
 * palette from the caller, who can build it once with FrameArgbPalette and pass it to several
 * draws. Nothing is kept between calls.
 */
#include "host/frame_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

// The part of row y that VRAM holds: the number of bytes (at most Width) readable from the
// row's start.
size_t ReadableBytes(const platform::FrameView& frame, uint32_t y) {
  if (frame.Vram == nullptr) return 0;
  // Multiplied in 64 bits, since a wrapped product could land back inside VRAM and pass the next
  // test.
  uint64_t rowStart = uint64_t(y) * frame.BytesPerLine;
  // Also keeps the subtraction below from wrapping. With 1000 bytes of VRAM and rows of 640, row 1
  // has 360 readable bytes and row 2, starting at 1280, has none.
  if (rowStart >= frame.VramSize) return 0;
  uint64_t left = frame.VramSize - rowStart;
  return size_t(left < frame.Width ? left : frame.Width);
}

}  // namespace

std::array<uint8_t, 768> FramePalette(const platform::FrameView& frame) {
  std::array<uint8_t, 768> palette{};
  if (frame.Dac == nullptr) return palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = WidenDacLevel(frame.Dac[i]);
  return palette;
}

std::array<uint32_t, 256> FrameArgbPalette(const platform::FrameView& frame) {
  std::array<uint8_t, 768> rgb = FramePalette(frame);
  std::array<uint32_t, 256> argb{};
  for (size_t i = 0; i < argb.size(); ++i) {
    argb[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 |
              uint32_t(rgb[3 * i + 2]);
  }
  return argb;
}

std::vector<uint8_t> VisiblePixels(const platform::FrameView& frame) {
  std::vector<uint8_t> pixels(size_t(frame.Width) * frame.Height, 0);
  for (uint32_t y = 0; y < frame.Height; ++y) {
    size_t readable = ReadableBytes(frame, y);
    if (readable > 0) {
      std::memcpy(&pixels[size_t(y) * frame.Width], frame.Vram + size_t(y) * frame.BytesPerLine,
                  readable);
    }
  }
  return pixels;
}

void DrawScaledArgb(const platform::FrameView& frame, const std::array<uint32_t, 256>& palette,
                    int scale, uint8_t* dest, size_t destPitch) {
  DrawScaledArgb(frame, palette, scale, FrameRect{0, 0, frame.Width, frame.Height}, dest,
                 destPitch);
}

void DrawScaledArgb(const platform::FrameView& frame, const std::array<uint32_t, 256>& palette,
                    int scale, const FrameRect& part, uint8_t* dest, size_t destPitch) {
  if (scale < 1 || part.Empty()) return;
  const size_t step = size_t(scale), left = size_t(part.X), width = size_t(part.Width);
  const size_t rowBytes = width * step * sizeof(uint32_t);
  for (int row = 0; row < part.Height; ++row) {
    uint32_t y = uint32_t(part.Y + row);
    uint8_t* firstCopy = dest + size_t(row) * step * destPitch;
    uint32_t* out = reinterpret_cast<uint32_t*>(firstCopy);
    // ReadableBytes counts from the row's start, so the count is cut to the part's columns: with
    // left 100 and width 50, 120 readable bytes leave 20 pixels to look up, and 60 leave none.
    size_t readable = std::clamp(ReadableBytes(frame, y), left, left + width) - left;
    const uint8_t* in = readable > 0 ? frame.Vram + size_t(y) * frame.BytesPerLine + left : nullptr;
    // The common cases get loops of their own: a look-up per pixel is all the work there is.
    if (scale == 1) {
      for (size_t x = 0; x < readable; ++x) out[x] = palette[in[x]];
    } else if (scale == 2) {
      for (size_t x = 0; x < readable; ++x) out[2 * x] = out[2 * x + 1] = palette[in[x]];
    } else {
      for (size_t x = 0; x < readable; ++x) std::fill_n(out + x * step, scale, palette[in[x]]);
    }
    // Index 0 still goes through the palette, so the missing pixels take whatever colour entry 0
    // has.
    std::fill(out + readable * step, out + width * step, palette[0]);
    // The other rows of the same emulated row are copies of the first.
    for (int repeat = 1; repeat < scale; ++repeat) {
      // Copies rowBytes, not destPitch, so that pixels right of the part stay untouched.
      std::memcpy(firstCopy + size_t(repeat) * destPitch, firstCopy, rowBytes);
    }
  }
}

std::string ShotFileName(const std::tm& local) {
  char name[64];
  std::snprintf(name, sizeof name, "marziplex-%04d%02d%02d-%02d%02d%02d.png", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

}  // namespace host
