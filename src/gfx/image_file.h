#pragma once
// Image files and palettes: the type test on a file's first bytes, the PCX decoder behind
// Bitmap::LoadImage, and the palette reader for PCX pictures, indexed PNG files and raw
// palette files. The Bitmap operations themselves are declared in gfx/bitmap.h.
#include <cstdint>
#include <string_view>

namespace gfx {

// The type codes of ImageType, in the order they are tested.
namespace ImageCode {
inline constexpr uint8_t Unknown = 0;
inline constexpr uint8_t Iff = 1;
inline constexpr uint8_t Pcx = 2;
inline constexpr uint8_t Quorbix = 3;  // a private picture format, recognised only
inline constexpr uint8_t Png = 4;
inline constexpr uint8_t Gif = 5;
inline constexpr uint8_t Bmp = 6;
}  // namespace ImageCode

inline constexpr uint32_t PcxHeaderSize = 128;
inline constexpr uint32_t PaletteBytes = 768;
// A raw palette followed by a 320 x 200 picture.
inline constexpr uint32_t PaletteAndPictureBytes = PaletteBytes + 320 * 200;

// V with its four bytes in reverse order: big-endian file values to machine order.
uint32_t SwapLong(uint32_t value);

// The type test of Bitmap::ImageType, for callers that hold no Bitmap. HEADER points to at
// least the first 8 bytes of a file.
uint8_t ImageTypeOf(const uint8_t* header);

// Fills PALETTE (6-bit red, green, blue per entry, as the DAC takes them) from the file NAME:
// a raw palette file of 768 or 64768 bytes, the palette at the end of a PCX picture, or the
// PLTE chunk of an indexed PNG file. A missing file, a type without a palette, or a PNG that is
// not indexed leaves PALETTE as it was. A read error ends the program (I/O error rule).
void LoadPalette(uint8_t (&palette)[256][3], std::string_view name);

}  // namespace gfx
