// make_text_font: the text screen's 8x16 character cells, taken at build time from a Linux
// console font, written as a C++ source file that the hosts compile in. The reader then needs no
// font file at run time to show its text screen.
//
//   make_text_font OUTPUT.cpp FONT.psf.gz [MORE-FONTS...]
//
// Each code page 437 character comes from the first font that has it; codes none has stay
// blank (and are named on stderr). Every font must have 8x16 cells.
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/mrz/font/font_builder.h"

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
using Rows = std::array<uint8_t, CellHeight>;

Rows GlyphRows(const mrz::SourceGlyph& glyph) {
  Rows rows{};
  for (int y = 0; y < CellHeight; ++y) {
    for (int x = 0; x < CellWidth; ++x) {
      if (glyph.Coverage[size_t(y) * CellWidth + size_t(x)] != 0) rows[y] |= uint8_t(0x80 >> x);
    }
  }
  return rows;
}

std::string SourceText(const std::array<Rows, 256>& cells) {
  std::string text =
      "// Made at build time by make_text_font from the system's console fonts.\n"
      "#include \"host/text_font.h\"\n\n"
      "namespace host {\n\n"
      "const std::array<std::array<uint8_t, TextCellHeight>, 256> TextFontRows = {{\n";
  char line[160];
  for (int code = 0; code < 256; ++code) {
    std::string rows;
    for (uint8_t row : cells[code]) {
      std::snprintf(line, sizeof line, "%s0x%02X", rows.empty() ? "" : ",", row);
      rows += line;
    }
    text += "    {{" + rows + "}},\n";
  }
  return text + "}};\n\n}  // namespace host\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_text_font OUTPUT.cpp FONT.psf.gz [MORE-FONTS...]\n");
    return 2;
  }
  std::array<Rows, 256> cells{};
  std::array<bool, 256> found{};
  found[0] = found[32] = found[255] = true;  // blanks in every font
  try {
    for (int i = 2; i < argc; ++i) {
      mrz::SourceFont font = mrz::ReadFontSource(argv[i], 0);
      for (int code = 1; code < 256; ++code) {
        const mrz::SourceGlyph& glyph = font.Glyphs[code];
        if (found[code] || !glyph.Present) continue;
        if (glyph.Width != CellWidth || glyph.Height != CellHeight) {
          throw std::runtime_error(std::string(argv[i]) + ": the cells are not 8x16");
        }
        cells[code] = GlyphRows(glyph);
        found[code] = true;
      }
    }
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "make_text_font: %s\n", error.what());
    return 1;
  }
  std::string missing;
  for (int code = 1; code < 256; ++code) {
    if (!found[code]) missing.append(" ").append(std::to_string(code));
  }
  if (!missing.empty())
    std::fprintf(stderr, "make_text_font: codes%s have no glyph in these fonts and stay blank\n",
                 missing.c_str());
  std::ofstream out(std::string(argv[1]) + ".tmp", std::ios::binary);
  out << SourceText(cells);
  out.close();
  if (!out || std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "make_text_font: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
