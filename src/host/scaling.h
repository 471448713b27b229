#pragma once
// How big the picture is shown: a whole multiple of the frame, so that every emulated pixel
// becomes the same square of real pixels, centred with black bars around it.
namespace host {

struct Placement {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const Placement&) const = default;
};

// The window's scale factor when it opens: the largest whole factor at which the frame fits in
// 90% of the desktop in both directions, and at least 1.
int ChooseWindowScale(int frameWidth, int frameHeight, int desktopWidth, int desktopHeight);

// Where the frame goes in an output of the given size: the largest whole multiple that fits,
// centred. An output smaller than the frame itself gets the frame shrunk to fit, keeping its
// shape, rather than cut.
Placement Letterbox(int frameWidth, int frameHeight, int outputWidth, int outputHeight);

}  // namespace host
