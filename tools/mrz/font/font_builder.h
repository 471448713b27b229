#pragma once
// mrz font: the reader's FONT.DAT made from a real font. Outline fonts (TrueType, OpenType,
// Type 1) are rendered with FreeType and shaded in the house ramp; bitmap fonts (BDF, PSF1,
// PSF2, each possibly gzip-compressed) keep their pixels in one colour. Every glyph stands on
// a common baseline in a cell of 15 rows, the height of a text line in the reader.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mrz {

inline constexpr int CellRows = 15;
inline constexpr uint8_t FullInk = 255;    // the house ramp: 255 full,
inline constexpr uint8_t MiddleInk = 254;  // 254 and 253 the two lighter shades,
inline constexpr uint8_t LightInk = 253;   // 0 transparent
inline constexpr int SmallestPixelSize = 6;
inline constexpr int LargestPixelSize = 40;

// A glyph as its font gives it: ink coverage (0 none to 255 full) in a box placed relative to
// the pen position and the baseline.
struct SourceGlyph {
  bool Present = false;
  int Advance = 0;  // pixels to the next pen position
  int Left = 0;     // first column of the box, right of the pen
  int Top = 0;      // first row of the box, in rows above the baseline
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Coverage;  // Width x Height, row after row
};

// A font read from a file, its glyphs by code page 437 code.
struct SourceFont {
  std::string Kind;   // "outline", "BDF", "PSF1" or "PSF2", for messages
  int PixelSize = 0;  // outline fonts: the size rendered
  std::array<SourceGlyph, 256> Glyphs{};
};

struct FontOptions {
  std::string Input;
  std::string Output;
  int PixelSize = 0;       // outline fonts; 0: the largest size whose glyphs fit the cell
  int Code255Width = 0;    // the hard space, which the reader never draws
  bool AllowTall = false;  // keep glyphs taller than the cell (they are cut where drawn)
};

// Reads any of the supported fonts, rendering an outline font at PIXELSIZE (0: the largest
// that fits the cell). Throws FontError naming the file.
[[nodiscard]] SourceFont ReadFontSource(const std::string& path, int pixelSize);

// The rows above the baseline of the highest ink and below it of the lowest, over the
// printable characters 32 to 254.
struct InkBand {
  int Top = 0;     // rows above the baseline
  int Bottom = 0;  // the row below the lowest ink, in rows above the baseline (negative below)
  int Rows() const { return Top - Bottom; }
};
[[nodiscard]] InkBand MeasureInk(const SourceFont& font);

// The bytes of FONT.DAT for FONT: the 256-entry glyph table and the packed glyphs, identical
// glyphs shared. Notes about the font (missing characters) go to NOTES.
[[nodiscard]] std::vector<uint8_t> EncodeFont(const SourceFont& font, const FontOptions& options,
                                              std::vector<std::string>& notes);

// The whole verb: reads the font, checks it fits, writes the file atomically. False with a
// message naming the file when it cannot.
[[nodiscard]] bool BuildFont(const FontOptions& options, std::string& error,
                             std::vector<std::string>& notes);

}  // namespace mrz
