#pragma once
// The house palette: the title picture's palette is the reader's palette, so every picture the
// toolkit makes keeps the entries the reader gives roles to. 0 is the background, 253 to 255
// the text and furniture ramp (mid grey, light grey, white), 249 to 251 the same ramp in the
// highlight colour, 252 unused, 63 to 127 the wave effect's (a ramp to full blue, as the
// effect sets them). The art gets 1 to 62 and 128 to 248.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/png_file.h"
#include "tools/mrz/picture/pcx_art.h"

namespace mrz {

namespace House {
inline constexpr uint8_t Background = 0;
inline constexpr uint8_t WaveFirst = 63;
inline constexpr uint8_t WaveLast = 127;
inline constexpr uint8_t HighlightFirst = 249;  // 249, 250, 251 stand for 253, 254, 255
inline constexpr uint8_t Unused = 252;
inline constexpr uint8_t TextFirst = 253;
inline constexpr size_t ArtEntryCount = 62 + 121;
}  // namespace House

// Whether the art may use palette entry INDEX for a colour of its own.
bool IsArtEntry(unsigned index);

// The palette with the reserved entries set, entry 0 BACKGROUND and the art's entries black.
gfx::PngPalette HousePalette(gfx::Rgb background);

// A picture in house-palette indices, row after row.
struct HousePicture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Indices;
  gfx::PngPalette Palette{};
  bool KeptIndices = false;  // the art's own indices were kept
};

struct HouseFit {
  std::optional<gfx::Rgb> Background;  // colour 0; else the indexed art's own, or black
  bool Dither = false;                 // reduced colours with error diffusion
};

// Fits ART to the house palette. An indexed picture whose pixels use only 0 and art entries
// keeps its indices, its colours for those entries and, unless a background is given, its
// colour 0. Everything else is mapped anew: pixels less than half opaque become 0, pixels of
// the background colour too, and the other colours share the art entries: exactly when there
// are few enough of them, else as libimagequant reduces them (with the background among its
// colours, so that what is near it becomes 0). Empty with the reason in ERROR when the
// colours cannot be reduced.
[[nodiscard]] std::optional<HousePicture> FitToHousePalette(const Art& art, const HouseFit& fit,
                                                            std::string& error);

}  // namespace mrz
