#pragma once
// mrz font --preview: a specimen of a FONT.DAT, drawn by the reader's own text drawing on a
// memory bitmap of an emulated PC, as an indexed PNG in the house colours.
#include <string>

namespace mrz {

struct SpecimenOptions {
  std::string Font;    // the FONT.DAT to show
  std::string Output;  // the PNG to write
  int Scale = 1;       // each pixel as a Scale x Scale square
};

// False with a message naming the file when the font cannot be loaded or the PNG not written.
[[nodiscard]] bool WriteSpecimen(const SpecimenOptions& options, std::string& error);

}  // namespace mrz
