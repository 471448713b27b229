#pragma once
// `mrz pcx`: PNG art to a 256-colour PCX picture in the house palette, or to a raw palette.
#include <optional>
#include <string>

#include "gfx/png_file.h"

namespace mrz {

struct PcxOptions {
  std::string Input;   // PNG art
  std::string Output;  // the PCX picture, or the raw palette with PaletteOnly
  bool PaletteOnly = false;
  std::optional<gfx::Rgb> Background;  // colour 0; else the art's own or black
  bool Dither = false;                 // art of many colours: diffuse the error of each pixel
};

// The most rows a picture may have for the reader to load it.
inline constexpr uint32_t MaxPictureRows = 1200;

// Converts as OPTIONS say. On failure returns false with a message in ERROR naming the file;
// NOTE receives what the user should know about a successful conversion (or stays empty).
[[nodiscard]] bool MakePcx(const PcxOptions& options, std::string& error, std::string& note);

// "RRGGBB" or "#RRGGBB" in hexadecimal.
std::optional<gfx::Rgb> ParseColour(const std::string& text);

}  // namespace mrz
