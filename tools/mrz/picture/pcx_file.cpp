#include "tools/mrz/picture/pcx_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/byte_reader.h"

namespace mrz {
namespace {

constexpr uint8_t RunMarker = 0xC0;
constexpr uint8_t LongestRun = 0x3F;
constexpr uint8_t PaletteMarker = 0x0C;

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  platform::WriteU16LE(&bytes[at], value);
}

std::vector<uint8_t> PcxHeader(uint16_t width, uint16_t height, const gfx::PngPalette& palette) {
  std::vector<uint8_t> header(128, 0);
  header[0] = 0x0A;  // ZSoft
  header[1] = 5;     // version 3.0 and later: 256-colour palette at the end
  header[2] = 1;     // run-length encoding
  header[3] = 8;     // bits per pixel per plane
  PutWord(header, 4, 0);
  PutWord(header, 6, 0);
  PutWord(header, 8, uint16_t(width - 1));
  PutWord(header, 10, uint16_t(height - 1));
  PutWord(header, 12, 72);  // dots per inch, for programs that care
  PutWord(header, 14, 72);
  for (int i = 0; i < 16; ++i) {  // the 16-colour palette, for readers of older versions
    header[16 + 3 * i] = palette[i].Red;
    header[17 + 3 * i] = palette[i].Green;
    header[18 + 3 * i] = palette[i].Blue;
  }
  header[65] = 1;              // planes
  PutWord(header, 66, width);  // bytes per line
  PutWord(header, 68, 1);      // colour palette
  return header;
}

// One line; runs never cross into the next. A single byte below C0h stands for itself, every
// other run is a count byte and the value.
void EncodeLine(const uint8_t* line, uint16_t width, std::vector<uint8_t>& out) {
  for (uint32_t x = 0; x < width;) {
    uint8_t value = line[x];
    uint32_t run = 1;
    while (x + run < width && run < LongestRun && line[x + run] == value) ++run;
    if (run > 1 || value >= RunMarker) out.push_back(uint8_t(RunMarker | run));
    out.push_back(value);
    x += run;
  }
}

}  // namespace

std::vector<uint8_t> EncodePcx(uint16_t width, uint16_t height, const std::vector<uint8_t>& indices,
                               const gfx::PngPalette& palette) {
  std::vector<uint8_t> out = PcxHeader(width, height, palette);
  for (uint32_t y = 0; y < height; ++y) EncodeLine(&indices[size_t(y) * width], width, out);
  out.push_back(PaletteMarker);
  for (const gfx::Rgb& colour : palette) {
    out.push_back(colour.Red);
    out.push_back(colour.Green);
    out.push_back(colour.Blue);
  }
  return out;
}

std::vector<uint8_t> RawPalette(const gfx::PngPalette& palette) {
  std::vector<uint8_t> out;
  for (const gfx::Rgb& colour : palette) {
    out.push_back(uint8_t(colour.Red >> 2));
    out.push_back(uint8_t(colour.Green >> 2));
    out.push_back(uint8_t(colour.Blue >> 2));
  }
  return out;
}

}  // namespace mrz
