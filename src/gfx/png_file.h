#pragma once
// Indexed-colour PNG files: the screenshots of the host, the specimens of the font tool and the
// art the toolkit converts. Pixels are palette indices, one byte each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

struct Rgb {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool operator==(const Rgb&) const = default;
};

using PngPalette = std::array<Rgb, 256>;

// Writes an 8-bit indexed PNG of width x height pixels, row y starting at pixels + y * stride,
// with all 256 palette entries, to the file the user named (platform::WriteNamedFile: complete
// or not at all, a link at PATH followed as a shell's `>` would). On failure returns false and
// says why in ERROR.
[[nodiscard]] bool WriteIndexedPng(const std::string& path, uint32_t width, uint32_t height,
                                   const uint8_t* pixels, std::size_t stride,
                                   const PngPalette& palette, std::string& error);

// The same image encoded in memory, for callers that write the file themselves, at zlib's
// compression level (-1: its default; 1 is several times faster for pictures of text). False,
// with the reason in ERROR, for an image of no or too many pixels.
bool EncodeIndexedPng(uint32_t width, uint32_t height, const uint8_t* pixels, std::size_t stride,
                      const PngPalette& palette, std::vector<uint8_t>& png, std::string& error,
                      int level = -1);

// A 6-bit palette level (the VGA DAC's 0..63, as LoadPalette fills it) as an 8-bit one: 0 stays
// 0 and 63 becomes 255.
inline uint8_t WidenDacLevel(uint8_t level) {
  level &= 0x3F;
  return uint8_t((level << 2) | (level >> 4));
}

struct IndexedImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Pixels;  // Width * Height indices, row after row
  PngPalette Palette{};         // entries past PaletteSize are black
  uint16_t PaletteSize = 0;     // entries the file defines (1 to 256)
};

// Reads an indexed PNG of any bit depth (1, 2, 4 or 8) into one byte per pixel. Refuses
// images of another colour type, larger than MaxPngSide in either direction, or damaged,
// with a message in ERROR that names the file.
inline constexpr uint32_t MaxPngSide = 16384;
[[nodiscard]] bool ReadIndexedPng(const std::string& path, IndexedImage& image, std::string& error);

}  // namespace gfx
