/*
 * Turns a PNG file into a PCX picture or a raw palette file. MakePcx reads the art, refuses it
 * when it has too many rows, fits it to the house palette, pads an odd width and writes the
 * encoded bytes in one step. Each stage stops the run with its message in the caller's error
 * string.
 */
#include "tools/mrz/picture/pcx_convert.h"

#include <cctype>

#include "tools/mrz/common/output_file.h"
#include "tools/mrz/picture/palette_house.h"
#include "tools/mrz/picture/pcx_art.h"
#include "tools/mrz/picture/pcx_file.h"

namespace mrz {
namespace {

// The reader decodes lines of exactly the picture's width, while the format pads lines to an
// even length; a picture of odd width therefore gets one more column of colour 0.
void PadToEvenWidth(HousePicture& picture) {
  if (picture.Width % 2 == 0) return;
  std::vector<uint8_t> padded;
  padded.reserve(size_t(picture.Width + 1) * picture.Height);
  for (uint32_t y = 0; y < picture.Height; ++y) {
    // Width is still the old one here and goes up only after the loop: at width 3 and height 2,
    // six indices become eight and Width becomes 4.
    auto row = picture.Indices.begin() + long(size_t(y) * picture.Width);
    padded.insert(padded.end(), row, row + picture.Width);
    padded.push_back(House::Background);
  }
  picture.Indices = std::move(padded);
  ++picture.Width;
}

}  // namespace

std::optional<gfx::Rgb> ParseColour(const std::string& text) {
  std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6) return std::nullopt;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // The checks above leave exactly six hex digits, so stoul cannot throw here and the value fits
  // in 24 bits: "#FF8000" gives 255, 128, 0.
  unsigned long value = std::stoul(digits, nullptr, 16);
  return gfx::Rgb{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

bool MakePcx(const PcxOptions& options, std::string& error, std::string& note) {
  note.clear();
  Art art;
  if (!ReadArt(options.Input, art, error)) return false;
  if (art.Height > MaxPictureRows) {
    error = options.Input + ": " + std::to_string(art.Height) +
            " rows; the reader loads pictures of at most " + std::to_string(MaxPictureRows);
    return false;
  }
  std::optional<HousePicture> fitted =
      FitToHousePalette(art, HouseFit{options.Background, options.Dither}, error);
  if (!fitted) {
    error = options.Input + ": " + error;
    return false;
  }
  HousePicture& picture = *fitted;
  // The palette does not depend on the width, so this path leaves before the padding and gives no
  // note about an odd width.
  if (options.PaletteOnly) {
    return WriteFileAtomically(options.Output, RawPalette(picture.Palette), error);
  }
  if (picture.Width % 2 != 0) {
    note = options.Input + ": width " + std::to_string(picture.Width) +
           " is odd; one column of colour 0 added on the right";
    PadToEvenWidth(picture);
  }
  std::vector<uint8_t> pcx = EncodePcx(uint16_t(picture.Width), uint16_t(picture.Height),
                                       picture.Indices, picture.Palette);
  return WriteFileAtomically(options.Output, pcx, error);
}

}  // namespace mrz
