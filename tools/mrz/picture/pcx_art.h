#pragma once
// PNG art as `mrz pcx` takes it in: indexed PNG files keep their indices and palette, grey and
// true-colour files (with or without alpha) become 8-bit red, green, blue and alpha.
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/png_file.h"

namespace mrz {

struct Rgba {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Alpha = 255;
};

struct Art {
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Indexed = false;
  gfx::IndexedImage Image;   // an indexed file: its indices and palette
  std::vector<Rgba> Pixels;  // every file: the colours, row after row
};

// Reads PATH; on failure returns false with a message in ERROR that names the file.
[[nodiscard]] bool ReadArt(const std::string& path, Art& art, std::string& error);

}  // namespace mrz
