#pragma once
// How big the picture is shown, the one rule every host follows. Whole emulated pixels when a
// whole multiple of the frame fills at least 90% of the space; otherwise the picture fills the
// space at its own shape through a pixel-art resample: enlarged by whole pixels, then averaged
// by area down to the size wanted, so that each emulated pixel stays a solid block with at most
// one blended device pixel along each edge and no row or column is ever dropped. Everything
// here counts device pixels.
namespace host {

struct Placement {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const Placement&) const = default;
};

// Whether the picture may be resampled to fill the space, or keeps whole pixels only (the
// window's --scale, the page's whole-pixel setting) for those who want them sharp above all.
enum class Scaling { Fill, WholePixels };

// How the frame is shown in a space.
struct Fit {
  Placement Place;  // where the shown picture lies in the space, centred
  // Device pixels per emulated pixel of the enlarged picture: the shown one when Resampled is
  // false, else the one averaged down to Place's size (1 when the picture must shrink).
  int Scale = 1;
  bool Resampled = false;
  bool operator==(const Fit&) const = default;
};

// The rule, for a frame in a space of spaceWidth x spaceHeight units of `density` device pixels
// each (a page's CSS pixels at its devicePixelRatio; 1 where the space is counted in device
// pixels already). An empty frame or space gives an empty placement.
Fit FitFrame(int frameWidth, int frameHeight, int spaceWidth, int spaceHeight, double density = 1.0,
             Scaling scaling = Scaling::Fill);

// The share of the space's limiting side that a fit uses, from 0 to 1.
double LimitingSideShare(const Fit& fit, int frameWidth, int frameHeight, int spaceWidth,
                         int spaceHeight);

// The window's scale factor when it opens: the largest whole factor at which the frame fits in
// 90% of the desktop in both directions, and at least 1.
int ChooseWindowScale(int frameWidth, int frameHeight, int desktopWidth, int desktopHeight);

// Where the frame goes in an output of the given size: the largest whole multiple that fits,
// centred. An output smaller than the frame itself gets the frame shrunk to fit, keeping its
// shape, rather than cut.
Placement Letterbox(int frameWidth, int frameHeight, int outputWidth, int outputHeight);

}  // namespace host
