#pragma once
// Screen furniture: centred text lines, framed boxes, the title bar, the row highlight that
// swaps colours in place, and the two fixed-width number formats. All of it draws on Screen.
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// Palette roles of the furniture.
inline constexpr uint8_t StripeColor = 253;
inline constexpr uint8_t EdgeColor = 254;
inline constexpr uint8_t CornerColor = 255;
inline constexpr int HighlightShift = 4;  // 253..255 <-> 249..251

// "Marziplex: " and the magazine's subtitle, 41 characters in all.
inline constexpr std::string_view MagazineTitle = "Marziplex: the disk magazine of the month";

void CenterText(uint16_t y, std::string_view s);
void DrawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t cornerColor,
               uint8_t edgeColor);
void DrawTitleBar(std::string_view title);
void ToggleHighlight(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
std::string HexWord(uint16_t value);
std::string IssueDigits(uint16_t number);

}  // namespace app
