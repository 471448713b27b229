#pragma once
// The readers behind ReadFontSource, one per kind of font file, and what they share. Each
// throws FontError with a message that names the file.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/mrz/font/font_builder.h"

namespace mrz {

// What the toolkit refuses about a font file; the message names the file.
struct FontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int LargestBitmapGlyphSide = 256;

// Linux console fonts; VERSION2 for PSF2, else PSF1.
[[nodiscard]] SourceFont ReadPsf(const std::vector<uint8_t>& bytes, const std::string& path,
                                 bool version2);
// X11 bitmap fonts.
[[nodiscard]] SourceFont ReadBdf(const std::vector<uint8_t>& bytes, const std::string& path);
// Any outline font FreeType reads, rendered at PIXELSIZE (0: the largest that fits the cell).
[[nodiscard]] SourceFont ReadOutline(const std::vector<uint8_t>& bytes, const std::string& path,
                                     int pixelSize);

// Coverage (0 none to 255 full) in the house ramp: 0, or one of the three inks.
[[nodiscard]] uint8_t Shade(uint8_t coverage);

}  // namespace mrz
