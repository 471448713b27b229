#pragma once
// Colour art in fewer colours, by libimagequant: a palette chosen for how the picture looks,
// and each pixel mapped to it, with error diffusion when asked.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/png_file.h"
#include "tools/mrz/picture/pcx_art.h"

namespace mrz {

struct QuantiseRequest {
  uint32_t Width = 0;
  uint32_t Height = 0;
  const std::vector<Rgba>* Pixels = nullptr;  // Width x Height, all opaque
  size_t MaxColours = 256;                    // the fixed colour included
  gfx::Rgb Fixed;                             // a colour the palette keeps exactly
  bool Dither = false;                        // error diffusion instead of the nearest colour
};

struct QuantisedPicture {
  std::vector<gfx::Rgb> Palette;  // at most MaxColours, Fixed among them
  size_t FixedEntry = 0;          // where Fixed stands in Palette
  std::vector<uint8_t> Indices;   // into Palette, row after row
};

// Empty with libimagequant's reason in ERROR when it cannot.
[[nodiscard]] std::optional<QuantisedPicture> Quantise(const QuantiseRequest& request,
                                                       std::string& error);

}  // namespace mrz
