// Tells whether an X11 window shows a frame picture as the reader's scaling rule places it:
// the PNG that the reader's Print Screen wrote, enlarged by a whole factor (exactly) or
// resampled (within a small mean error), with nothing but black around it. What the X server
// holds is read back, so that a part of the frame left undrawn, drawn in the wrong place or an
// old frame left in the bars shows as a difference. The figures go to stdout: the scale, the
// share of the limiting side, the mean error against the resample computed here and, beside
// it, the error a nearest-pixel resample would have.
//
//   x11_window_shows WINDOW-ID SHOT.png
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/png_file.h"
#include "host/resample.h"
#include "host/scaling.h"

namespace {

// The 8-bit level of one colour channel of an X pixel, given the channel's mask.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  unsigned long level = (pixel & mask) >> shift;
  unsigned long top = mask >> shift;
  return uint8_t(level * 255 / top);
}

uint32_t Argb(const gfx::Rgb& colour) {
  return 0xFF000000u | uint32_t(colour.Red) << 16 | uint32_t(colour.Green) << 8 | colour.Blue;
}

int Level(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// The mean difference per channel, 0..255, of the window's pixels inside the placed picture
// from `want` (place.Width x place.Height).
double MeanError(XImage* window, const std::vector<uint32_t>& want, const host::Placement& place) {
  double sum = 0;
  for (int y = 0; y < place.Height; ++y) {
    for (int x = 0; x < place.Width; ++x) {
      unsigned long pixel = XGetPixel(window, place.X + x, place.Y + y);
      uint32_t wanted = want[size_t(y) * place.Width + x];
      sum += std::abs(Channel(pixel, window->red_mask) - Level(wanted, 16)) +
             std::abs(Channel(pixel, window->green_mask) - Level(wanted, 8)) +
             std::abs(Channel(pixel, window->blue_mask) - Level(wanted, 0));
    }
  }
  return sum / (3.0 * place.Width * place.Height);
}

std::vector<uint32_t> ShotArgb(const gfx::IndexedImage& shot) {
  std::vector<uint32_t> argb(shot.Pixels.size());
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = Argb(shot.Palette[shot.Pixels[i]]);
  return argb;
}

std::vector<uint32_t> Nearest(const std::vector<uint32_t>& argb, int width, int height,
                              const host::Placement& place) {
  std::vector<uint32_t> out(size_t(place.Width) * place.Height);
  for (int y = 0; y < place.Height; ++y) {
    for (int x = 0; x < place.Width; ++x) {
      size_t from = size_t(y * int64_t(height) / place.Height) * width +
                    size_t(x * int64_t(width) / place.Width);
      out[size_t(y) * place.Width + x] = argb[from];
    }
  }
  return out;
}

// How the window compares with the rule's picture: its figures on stdout, and whether the mean
// error is small.
bool ResampleMatches(XImage* window, const gfx::IndexedImage& shot, const host::Fit& fit,
                     int spaceWidth, int spaceHeight) {
  const host::Placement& place = fit.Place;
  int width = int(shot.Width), height = int(shot.Height);
  std::vector<uint32_t> argb = ShotArgb(shot);
  std::vector<uint32_t> want(size_t(place.Width) * place.Height);
  host::AreaResampler resampler;
  resampler.Draw({argb.data(), width, height, size_t(width)}, place.Width, place.Height,
                 {0, 0, place.Width, place.Height}, reinterpret_cast<uint8_t*>(want.data()),
                 size_t(place.Width) * 4);
  double error = MeanError(window, want, place);
  double nearest = MeanError(window, Nearest(argb, width, height, place), place);
  double share = host::LimitingSideShare(fit, width, height, spaceWidth, spaceHeight);
  std::printf(
      "%dx%d window, %dx%d picture: %s %d to %dx%d, %.1f%% of the limiting side, "
      "mean error %.2f (nearest pixel: %.2f)\n",
      spaceWidth, spaceHeight, width, height,
      fit.Resampled ? "resampled from scale" : "whole scale", fit.Scale, place.Width, place.Height,
      share * 100, error, nearest);
  const char* allowed = std::getenv("X11_WINDOW_SHOWS_MAX_ERROR");
  return error <= (allowed != nullptr ? std::atof(allowed) : 2.0);
}

// The window pixels outside the placed picture that are not black.
long LitBars(XImage* window, const host::Placement& place, int width, int height) {
  long lit = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool inside =
          x >= place.X && x < place.X + place.Width && y >= place.Y && y < place.Y + place.Height;
      if (inside) continue;
      unsigned long pixel = XGetPixel(window, x, y);
      if ((pixel & (window->red_mask | window->green_mask | window->blue_mask)) != 0) ++lit;
    }
  }
  return lit;
}

// The number of window pixels inside the placed picture that differ from it.
long Differences(XImage* window, const gfx::IndexedImage& shot, const host::Placement& place) {
  int scale = place.Width / int(shot.Width);
  if (scale < 1) return -1;
  long differing = 0;
  for (int y = 0; y < place.Height; ++y) {
    for (int x = 0; x < place.Width; ++x) {
      unsigned long pixel = XGetPixel(window, place.X + x, place.Y + y);
      uint8_t index = shot.Pixels[size_t(y / scale) * shot.Width + x / scale];
      const gfx::Rgb& want = shot.Palette[index];
      const gfx::Rgb shown{Channel(pixel, window->red_mask), Channel(pixel, window->green_mask),
                           Channel(pixel, window->blue_mask)};
      if (shown == want) continue;
      if (differing == 0) {
        std::fprintf(stderr,
                     "x11_window_shows: first difference at frame pixel %d,%d: the picture has "
                     "%u (#%02X%02X%02X), the window #%02X%02X%02X\n",
                     x / scale, y / scale, unsigned(index), want.Red, want.Green, want.Blue,
                     shown.Red, shown.Green, shown.Blue);
      }
      ++differing;
    }
  }
  return differing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_window_shows WINDOW-ID SHOT.png\n");
    return 2;
  }
  unsigned long window = std::strtoul(argv[1], nullptr, 0);
  gfx::IndexedImage shot;
  std::string error;
  if (window == 0 || !gfx::ReadIndexedPng(argv[2], shot, error) || shot.Width == 0) {
    std::fprintf(stderr, "x11_window_shows: no window or no picture: %s\n", error.c_str());
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_window_shows: cannot open the display\n");
    return 2;
  }
  // Read through the root window at the window's place, which works whatever visual the
  // window has (SDL's renderers choose their own).
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &left, &top, &child);
  XImage* image = XGetImage(display, attributes.root, left, top, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "x11_window_shows: cannot read the window\n");
    return 2;
  }
  host::Fit fit =
      host::FitFrame(int(shot.Width), int(shot.Height), attributes.width, attributes.height);
  const host::Placement& place = fit.Place;
  long lit = LitBars(image, place, attributes.width, attributes.height);
  bool resampledMatches = ResampleMatches(image, shot, fit, attributes.width, attributes.height);
  long differing = fit.Resampled ? 0 : Differences(image, shot, place);
  XDestroyImage(image);
  XCloseDisplay(display);
  if (lit > 0) {
    std::fprintf(stderr, "x11_window_shows: %ld pixels beside the picture are not black\n", lit);
    return 1;
  }
  if (!resampledMatches) {
    std::fprintf(stderr, "x11_window_shows: the window is no pixel-art resample of the picture\n");
    return 1;
  }
  if (differing > 0) {
    std::fprintf(stderr, "x11_window_shows: %ld of %d window pixels differ from the picture\n",
                 differing, place.Width * place.Height);
    return 1;
  }
  return 0;
}
