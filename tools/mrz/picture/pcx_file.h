#pragma once
// Writing 256-colour PCX pictures (version 5, one 8-bit plane, run-length encoded, the palette
// behind a 0Ch marker at the end) and raw palette files, each written whole or not at all.
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/png_file.h"

namespace mrz {

// The reader decodes lines of exactly the picture's width, so WIDTH must be even: then the
// format's bytes-per-line (an even count) equals it and no line carries a pad byte.
std::vector<uint8_t> EncodePcx(uint16_t width, uint16_t height, const std::vector<uint8_t>& indices,
                               const gfx::PngPalette& palette);

// 768 bytes of 6-bit red, green, blue, as the VGA DAC takes them.
std::vector<uint8_t> RawPalette(const gfx::PngPalette& palette);

}  // namespace mrz
