// Tells whether an X11 window shows a frame picture exactly: the PNG that the reader's Print
// Screen wrote, enlarged by the window's whole scale factor and letterboxed as the reader
// places it. What the X server holds is read back, so that a part of the frame left undrawn
// or drawn in the wrong place shows as a difference.
//
//   x11_window_shows WINDOW-ID SHOT.png
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gfx/png_file.h"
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

// The number of window pixels inside the placed picture that differ from it.
long Differences(XImage* window, const gfx::IndexedImage& shot, const host::Placement& place) {
  int scale = place.Width / int(shot.Width);
  if (scale < 1) return -1;
  long differing = 0;
  for (int y = 0; y < place.Height; ++y) {
    for (int x = 0; x < place.Width; ++x) {
      unsigned long pixel = XGetPixel(window, place.X + x, place.Y + y);
      const gfx::Rgb& want = shot.Palette[shot.Pixels[size_t(y / scale) * shot.Width + x / scale]];
      if (Channel(pixel, window->red_mask) == want.Red &&
          Channel(pixel, window->green_mask) == want.Green &&
          Channel(pixel, window->blue_mask) == want.Blue) {
        continue;
      }
      if (differing == 0) {
        std::fprintf(stderr, "x11_window_shows: first difference at frame pixel %d,%d\n", x / scale,
                     y / scale);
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
  host::Placement place =
      host::Letterbox(int(shot.Width), int(shot.Height), attributes.width, attributes.height);
  long differing = Differences(image, shot, place);
  XDestroyImage(image);
  XCloseDisplay(display);
  if (differing < 0) {
    std::fprintf(stderr, "x11_window_shows: the window is smaller than the picture\n");
    return 1;
  }
  if (differing > 0) {
    std::fprintf(stderr, "x11_window_shows: %ld of %d window pixels differ from the picture\n",
                 differing, place.Width * place.Height);
    return 1;
  }
  return 0;
}
