// The glyphs in the reader's cells: shaded in the house ramp, on one baseline, packed, and
// gathered into FONT.DAT's glyph table.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "gfx/packed_image.h"
#include "platform/byte_reader.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/font/font_sources.h"

namespace mrz {

namespace {

inline constexpr uint8_t Space = 32;
inline constexpr uint8_t HardSpace = 255;
inline constexpr int FirstPrintable = 32;
inline constexpr int LastPrintable = 254;

// A visible box for a character the font lacks: a hollow rectangle on the baseline.
SourceGlyph MissingGlyphBox(const InkBand& band) {
  SourceGlyph box;
  box.Present = true;
  box.Height = std::max(3, band.Top * 7 / 10);
  box.Width = std::max(3, box.Height * 2 / 3);
  box.Left = 1;
  box.Top = box.Height;
  box.Advance = box.Width + 2;
  box.Coverage.assign(size_t(box.Width) * box.Height, 0);
  for (int y = 0; y < box.Height; ++y) {
    for (int x = 0; x < box.Width; ++x) {
      bool edge = x == 0 || y == 0 || x == box.Width - 1 || y == box.Height - 1;
      box.Coverage[size_t(y) * box.Width + x] = edge ? 255 : 0;
    }
  }
  return box;
}

struct CellLayout {
  int Rows = CellRows;
  int BandTop = 0;  // rows above the baseline of the cell's first ink row
  int TopPad = 0;   // blank rows above it
};

// Box-drawing characters, blocks and shades join their neighbours: they are drawn exactly in
// their advance, what reaches beyond it cut.
bool TilesWithNeighbours(int code) {
  char32_t character = Cp437ToUnicode(uint8_t(code));
  return character >= 0x2500 && character <= 0x259F;
}

// The glyph in its cell: the pen at column 0, the common baseline, ink outside the cell's rows
// cut. Ink left of the pen moves to the pen (a packed image starts there), except for glyphs
// that tile, which are cut to their advance instead.
std::vector<uint8_t> PackCell(const SourceGlyph& glyph, const CellLayout& cell, bool tiles,
                              int& advance) {
  int inkStart = tiles ? glyph.Left : std::max(0, glyph.Left);
  int width =
      tiles ? std::max(glyph.Advance, 1) : std::max({glyph.Advance, inkStart + glyph.Width, 1});
  std::vector<uint8_t> pixels(size_t(width) * cell.Rows, 0);
  for (int y = 0; y < glyph.Height; ++y) {
    int row = cell.TopPad + cell.BandTop - glyph.Top + y;
    if (row < 0 || row >= cell.Rows) continue;
    for (int x = 0; x < glyph.Width; ++x) {
      int column = inkStart + x;
      if (column < 0 || column >= width) continue;
      pixels[size_t(row) * width + column] = Shade(glyph.Coverage[size_t(y) * glyph.Width + x]);
    }
  }
  advance = glyph.Advance > 0 ? glyph.Advance : width;
  return gfx::PackPixels(pixels.data(), uint32_t(width), uint32_t(cell.Rows), size_t(width));
}

bool HasInk(const SourceGlyph& glyph) {
  return std::any_of(glyph.Coverage.begin(), glyph.Coverage.end(),
                     [](uint8_t c) { return Shade(c) != 0; });
}

std::string CodeList(const std::vector<int>& codes) {
  std::string list;
  char text[8];
  for (int code : codes) {
    std::snprintf(text, sizeof text, "%s%d", list.empty() ? "" : " ", code);
    list += text;
  }
  return list;
}

}  // namespace

// Coverage in the house ramp: four levels, the lightest two of the three inks for partial cover.
uint8_t Shade(uint8_t coverage) {
  static constexpr uint8_t Ramp[4] = {0, LightInk, MiddleInk, FullInk};
  return Ramp[(coverage * 3 + 127) / 255];
}

InkBand MeasureInk(const SourceFont& font) {
  InkBand band;
  bool any = false;
  for (int code = FirstPrintable; code <= LastPrintable; ++code) {
    const SourceGlyph& glyph = font.Glyphs[code];
    for (int y = 0; y < glyph.Height; ++y) {
      bool inked = false;
      for (int x = 0; x < glyph.Width && !inked; ++x) {
        inked = Shade(glyph.Coverage[size_t(y) * glyph.Width + x]) != 0;
      }
      if (!inked) continue;
      int above = glyph.Top - y;  // the row's place, in rows above the baseline
      if (!any) band = {above, above - 1};
      any = true;
      band.Top = std::max(band.Top, above);
      band.Bottom = std::min(band.Bottom, above - 1);
    }
  }
  return band;
}

std::vector<uint8_t> EncodeFont(const SourceFont& font, const FontOptions& options,
                                std::vector<std::string>& notes) {
  InkBand band = MeasureInk(font);
  CellLayout cell;
  cell.Rows = options.AllowTall ? std::max(CellRows, band.Rows()) : CellRows;
  cell.BandTop = band.Top;
  cell.TopPad = std::max(0, (cell.Rows - band.Rows()) / 2);

  std::vector<uint8_t> file(2048, 0);
  // Identical glyphs are stored once; the cells are keyed as strings of their bytes.
  std::unordered_map<std::string, uint32_t> shared;
  std::vector<int> missing;
  auto setEntry = [&](int code, uint32_t offset, int advance) {
    uint8_t* entry = &file[size_t(code) * 8];
    platform::WriteU32LE(entry, offset);
    platform::WriteU16LE(entry + 4, uint16_t(advance));
  };
  for (int code = 1; code < 256; ++code) {
    const SourceGlyph& glyph = font.Glyphs[code];
    if (code == Space) {
      setEntry(code, 0, glyph.Present ? glyph.Advance : std::max(2, band.Rows() / 4));
      continue;
    }
    if (code == HardSpace) {
      setEntry(code, 0, options.Code255Width);
      continue;
    }
    // Control codes keep width 0: the reader passes every byte of a line to the font, the
    // carriage return that ends a paragraph included, and must not draw it.
    if (code < Space) continue;
    SourceGlyph drawn = glyph;
    if (!glyph.Present || (!HasInk(glyph) && code > Space)) {
      missing.push_back(code);
      drawn = MissingGlyphBox(band);
    }
    int advance = 0;
    std::vector<uint8_t> packed =
        PackCell(drawn, cell, glyph.Present && TilesWithNeighbours(code), advance);
    const std::string key(packed.begin(), packed.end());
    auto known = shared.find(key);
    uint32_t offset = 0;
    if (known != shared.end()) {
      offset = known->second;
    } else {
      offset = uint32_t(file.size() - 2048);
      shared.emplace(key, offset);
      file.insert(file.end(), packed.begin(), packed.end());
    }
    setEntry(code, offset, std::clamp(advance, 0, 0xFFFF));
  }
  if (!missing.empty()) {
    notes.push_back("the font has no glyph for code" +
                    std::string(missing.size() > 1 ? "s " : " ") + CodeList(missing) +
                    ": drawn as a box");
  }
  return file;
}

}  // namespace mrz
