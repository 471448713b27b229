#pragma once
// Median cut: at most a given number of colours that stand for the colours of a picture,
// weighted by how many pixels show each. Deterministic: the same colours give the same result.
#include <cstdint>
#include <vector>

#include "gfx/png_file.h"

namespace mrz {

struct ColourCount {
  gfx::Rgb Colour;
  uint32_t Pixels = 0;
};

// COLOURS must be distinct. With no more colours than MAXCOLOURS they come back as they are.
std::vector<gfx::Rgb> MedianCut(std::vector<ColourCount> colours, size_t maxColours);

// The squared distance between two colours.
inline uint32_t ColourDistance(const gfx::Rgb& a, const gfx::Rgb& b) {
  int red = a.Red - b.Red;
  int green = a.Green - b.Green;
  int blue = a.Blue - b.Blue;
  return uint32_t(red * red + green * green + blue * blue);
}

}  // namespace mrz
