#pragma once
// Packed images that are drawn again and again, the glyphs of the font above all, kept
// decoded as rows of eight-pixel words with a mask of the pixels their runs cover. Drawing one
// is then a masked store a word instead of a walk through its runs. An entry is used only
// while the image's bytes are still the bytes it was made from, so drawing from it gives what
// walking the image gives. Damaged images, and images wider or taller than a glyph is, are
// never kept.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace gfx {

struct DecodedImage {
  std::vector<uint8_t> Source;  // the packed image it was made from
  uint32_t Rows = 0;            // rows in the row table
  uint32_t Words = 0;           // eight-pixel words a row; 0: not kept decoded
  uint32_t FirstInked = 0;      // the rows from FirstInked up to InkedEnd hold run pixels
  uint32_t InkedEnd = 0;
  std::vector<uint8_t> Pixels;  // Rows x Words x 8 pixels, from the rectangle's left edge
  std::vector<uint8_t> Masks;   // 0xFF where a run covers the pixel, 0 where it is clear
};

class DecodedImages {
 public:
  static constexpr uint32_t MaxWords = 4;  // 32 columns
  static constexpr uint32_t MaxRows = 64;

  // The decoded form of the packed image at image[0..available), or nullptr when it is not
  // kept decoded (the caller walks the image itself).
  const DecodedImage* Find(const uint8_t* image, uint32_t available);

 private:
  static constexpr std::size_t MaxEntries = 2048;  // a font's worth many times over
  std::unordered_map<const uint8_t*, DecodedImage> entries_;
};

}  // namespace gfx
