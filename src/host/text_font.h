#pragma once
// The font of the text screen: 256 character cells of 8 x 16 pixels in code page 437 order,
// one byte per pixel row with the leftmost pixel in the top bit. Made at build time from a
// VGA-style Linux console fonts of console-setup (src/host/CMakeLists.txt names them).
#include <array>
#include <cstdint>

namespace host {

inline constexpr int TextCellWidth = 8;
inline constexpr int TextCellHeight = 16;

extern const std::array<std::array<uint8_t, TextCellHeight>, 256> TextFontRows;

}  // namespace host
