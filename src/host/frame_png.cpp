// The frame as a PNG file: the one part of the frame's pictures that needs libpng.
#include "gfx/png_file.h"
#include "host/frame_image.h"

namespace host {

bool WriteFramePng(const platform::FrameView& frame, const std::filesystem::path& path,
                   std::string& error) {
  if (!frame.Graphics || frame.Width == 0 || frame.Height == 0) {
    error = path.string() + ": the screen is in text mode, there is no picture to write";
    return false;
  }
  std::array<uint8_t, 768> rgb = FramePalette(frame);
  gfx::PngPalette palette;
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = gfx::Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  }
  std::vector<uint8_t> pixels = VisiblePixels(frame);
  return gfx::WriteIndexedPng(path.string(), frame.Width, frame.Height, pixels.data(), frame.Width,
                              palette, error);
}

}  // namespace host
