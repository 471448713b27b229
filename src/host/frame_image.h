#pragma once
// The emulated display's frame as real pixels: the DAC's 6-bit levels widened to 8 bits, the
// visible rows of VRAM, and the frame enlarged into a 32-bit ARGB picture for the window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/png_file.h"
#include "platform/file_writer.h"
#include "platform/host_port.h"

namespace host {

// A 6-bit DAC level (0..63) as an 8-bit one: 0 stays 0 and 63 becomes 255.
using gfx::WidenDacLevel;

// The 256 DAC entries widened, red, green, blue each (all black when the frame has no DAC).
std::array<uint8_t, 768> FramePalette(const platform::FrameView& frame);
// The same entries as 0xFFRRGGBB.
std::array<uint32_t, 256> FrameArgbPalette(const platform::FrameView& frame);

// Width x Height palette indices, row after row. Rows or parts of rows that lie beyond the
// VRAM the frame names read as colour 0, so that a frame larger than its memory never reads
// outside it.
std::vector<uint8_t> VisiblePixels(const platform::FrameView& frame);

// A rectangle of frame pixels; Width or Height 0: nothing.
struct FrameRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool operator==(const FrameRect&) const = default;
};

// Draws the frame enlarged `scale` times into a 32-bit picture at dest: (Width x scale) by
// (Height x scale) pixels, destPitch bytes from one row to the next.
void DrawScaledArgb(const platform::FrameView& frame, const std::array<uint32_t, 256>& palette,
                    int scale, uint8_t* dest, size_t destPitch);
// The same for the part of the frame inside `part` only (which must lie inside the frame):
// dest is where the part's top left pixel goes.
void DrawScaledArgb(const platform::FrameView& frame, const std::array<uint32_t, 256>& palette,
                    int scale, const FrameRect& part, uint8_t* dest, size_t destPitch);

// Writes a graphics frame as an 8-bit indexed PNG carrying the widened DAC palette to the file
// the user named (a shot:FILE of the key script). The file appears complete or not at all.
// False, with the reason in error, for a text-mode frame or a failed write.
bool WriteFramePng(const platform::FrameView& frame, const std::filesystem::path& path,
                   std::string& error);
// The same into FOLDER under NAME, replacing whatever stands there (a link planted there
// included, never followed) but a folder.
bool WriteFramePng(const platform::FrameView& frame, const platform::WriteFolder& folder,
                   const std::string& name, std::string& error);

// The name of a Print Screen picture taken at a local time: marziplex-YYYYMMDD-HHMMSS.png.
std::string ShotFileName(const std::tm& local);
// The name in FOLDER for a picture taken now: that name, or with -2, -3, ... before ".png"
// when something stands at it already (a picture of the same second, a link), so that none is
// overwritten.
std::string NextShotName(const platform::WriteFolder& folder, std::time_t now);
// A Print Screen picture written into FOLDER (the --shots folder, taken as the user named it)
// under NextShotName; WRITTEN is its path. With BELOW, into that folder of the reader's own
// inside FOLDER, both made when missing.
bool WriteShot(const platform::FrameView& frame, const std::filesystem::path& folder,
               std::time_t now, std::filesystem::path& written, std::string& error,
               const std::filesystem::path& below = {});

}  // namespace host
