#include "tools/mrz/picture/pcx_art.h"

#include "gfx/png_glue.h"

namespace mrz {
namespace {

// Every grey or true-colour form as 8-bit RGBA; a tRNS colour key becomes alpha.
void ExpandToRgba(png_structp png) {
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
}

// Reads a grey or true-colour PATH into ART. An indexed file is only recognised (INDEXED):
// the indexed-PNG reader takes it from there.
bool ReadUnlessIndexed(const std::string& path, Art& art, bool& indexed, std::string& error) {
  gfx::PngReading reading;
  if (!reading.Open(path, error)) return false;
  indexed = reading.ColourType() == PNG_COLOR_TYPE_PALETTE;
  if (indexed) return true;
  uint32_t width = reading.Width();
  uint32_t height = reading.Height();
  std::vector<uint8_t> bytes(size_t(width) * height * 4);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = &bytes[size_t(y) * width * 4];
  if (!reading.ReadRows(ExpandToRgba, rows.data(), error)) return false;
  art.Width = width;
  art.Height = height;
  art.Indexed = false;
  art.Pixels.resize(size_t(width) * height);
  for (size_t i = 0; i < art.Pixels.size(); ++i) {
    art.Pixels[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
  }
  return true;
}

}  // namespace

bool ReadArt(const std::string& path, Art& art, std::string& error) {
  bool indexed = false;
  if (!ReadUnlessIndexed(path, art, indexed, error)) return false;
  if (!indexed) return true;
  if (!gfx::ReadIndexedPng(path, art.Image, error)) return false;
  art.Width = art.Image.Width;
  art.Height = art.Image.Height;
  art.Indexed = true;
  art.Pixels.resize(art.Image.Pixels.size());
  for (size_t i = 0; i < art.Pixels.size(); ++i) {
    const gfx::Rgb& colour = art.Image.Palette[art.Image.Pixels[i]];
    art.Pixels[i] = {colour.Red, colour.Green, colour.Blue, 255};
  }
  return true;
}

}  // namespace mrz
