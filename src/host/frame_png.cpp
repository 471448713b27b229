// The frame as a PNG file: the part of the frame's pictures that needs libpng and writes on the
// real machine (the page saves its pictures through the browser).
#include <sys/stat.h>

#include "gfx/png_file.h"
#include "host/frame_image.h"

namespace host {
namespace {

// The frame's picture, or false with the reason in error (named after SHOWN) for a text-mode
// frame or one that cannot be encoded.
bool EncodeFrame(const platform::FrameView& frame, const std::string& shown,
                 std::vector<uint8_t>& png, std::string& error) {
  if (!frame.Graphics || frame.Width == 0 || frame.Height == 0) {
    error = shown + ": the screen is in text mode, there is no picture to write";
    return false;
  }
  std::array<uint8_t, 768> rgb = FramePalette(frame);
  gfx::PngPalette palette;
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = gfx::Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
  }
  std::vector<uint8_t> pixels = VisiblePixels(frame);
  if (gfx::EncodeIndexedPng(frame.Width, frame.Height, pixels.data(), frame.Width, palette, png,
                            error)) {
    return true;
  }
  error = shown + ": " + error;
  return false;
}

}  // namespace

bool WriteFramePng(const platform::FrameView& frame, const std::filesystem::path& path,
                   std::string& error) {
  std::vector<uint8_t> png;
  return EncodeFrame(frame, path.string(), png, error) &&
         platform::WriteNamedFile(path, png, error);
}

bool WriteFramePng(const platform::FrameView& frame, const platform::WriteFolder& folder,
                   const std::string& name, std::string& error) {
  std::vector<uint8_t> png;
  return EncodeFrame(frame, folder.PathOf(name).string(), png, error) &&
         folder.WriteFile(name, png, error);
}

std::string NextShotName(const platform::WriteFolder& folder, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  std::string name = ShotFileName(local);
  std::string stem = name.substr(0, name.size() - 4);
  struct stat existing {};
  for (int copy = 2; folder.Inspect(name, existing) && copy < 1000; ++copy) {
    name = stem + "-" + std::to_string(copy) + ".png";
  }
  return name;
}

bool WriteShot(const platform::FrameView& frame, const std::filesystem::path& folder,
               std::time_t now, std::filesystem::path& written, std::string& error,
               const std::filesystem::path& below) {
  platform::WriteFolder named;
  platform::WriteFolder own;
  if (!platform::WriteFolder::OpenNamed(folder, !below.empty(), named, error)) return false;
  if (!below.empty() && !named.OpenBelow(below, true, own, error)) return false;
  const platform::WriteFolder& shots = below.empty() ? named : own;
  std::string name = NextShotName(shots, now);
  written = shots.PathOf(name);
  return WriteFramePng(frame, shots, name, error);
}

}  // namespace host
