#pragma once
// What the SDL window host asks about the machine's display before it opens a window: which
// render drivers SDL offers, whether a GPU is likely, whether a video driver is one nobody sees.
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Without a GPU, SDL's renderers run on a software GL (Mesa's llvmpipe): slow to start, large
// and many-threaded. The plain window framebuffer is then far leaner. A GPU shows itself on
// Linux as a DRM render node, unless GL has been told to stay in software.
bool HardwareRenderingLikely();

// The names of SDL's render drivers, in SDL's order (SDL's video subsystem must be started).
std::vector<std::string> RenderDriverNames();

// The video drivers SDL falls back to when there is no display: nobody would see the window.
bool IsInvisibleVideoDriver(std::string_view driver);

}  // namespace host
