#include "app/furniture.h"

#include <algorithm>
#include <array>

#include "app/magazine.h"
#include "gfx/font.h"

namespace app {
namespace {

constexpr const char* DigitChars = "0123456789ABCDEF";
constexpr std::string_view TitleTooLong = "Your title it too long.  Please shorten it.";

}  // namespace

void CenterText(uint16_t y, std::string_view s) {
  uint16_t width = gfx::TextWidth(s);
  // A text wider than the screen starts at column 0; the screen clips it.
  uint16_t x = width > Screen->MaxX ? 0 : uint16_t(uint16_t(Screen->MaxX - width) >> 1);
  Screen->DrawText(x, y, s);
}

void DrawFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t cornerColor,
               uint8_t edgeColor) {
  auto plus = [](int16_t v, int d) { return int16_t(v + d); };
  Screen->Rectangle(x1, y1, x2, y2, cornerColor);
  Screen->ClipLine(x1, plus(y1, 5), x1, plus(y2, -5), edgeColor);
  Screen->ClipLine(plus(x1, 5), y1, plus(x2, -5), y1, edgeColor);
  Screen->ClipLine(plus(x1, 5), y2, plus(x2, -5), y2, edgeColor);
  Screen->ClipLine(x2, plus(y1, 5), x2, plus(y2, -5), edgeColor);
}

void DrawTitleBar(std::string_view title) {
  uint16_t maxX = Screen->MaxX;
  Screen->Bar(0, 0, maxX, 16, 0);
  std::string_view shown = gfx::TextWidth(title) > maxX ? TitleTooLong : title;
  uint16_t width = gfx::TextWidth(shown);
  CenterText(2, shown);
  uint16_t textLeft = uint16_t(uint16_t(maxX - width) >> 1);
  uint16_t textRight = uint16_t(uint16_t(maxX + width) >> 1);
  for (int16_t i = 2; i <= 14; i += 2) {
    // Each stripe stops 4·I pixels short of the text, giving a stepped outline around it.
    Screen->ClipLine(0, i, int16_t(textLeft - 4 * i), i, StripeColor);
    Screen->ClipLine(int16_t(maxX), i, int16_t(textRight + 4 * i), i, StripeColor);
  }
  Screen->Rectangle(0, 0, int16_t(maxX), 16, EdgeColor);
}

// 253..255 and 249..251 swap; 252 is left alone, so that marking and unmarking always gives
// the row back.
constexpr std::array<uint8_t, 256> HighlightColors() {
  std::array<uint8_t, 256> colors{};
  for (int p = 0; p < 256; ++p) {
    bool marked = p >= 253;
    bool plain = p >= 249 && p <= 251;
    colors[p] = uint8_t(marked ? p - HighlightShift : plain ? p + HighlightShift : p);
  }
  return colors;
}

void ToggleHighlight(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  static constexpr std::array<uint8_t, 256> colors = HighlightColors();
  // Columns and rows left of or above the screen hold no pixels.
  int left = std::max<int>(x1, 0);
  if (x2 < left) return;
  for (int y = std::max<int>(y1, 0); y <= y2; ++y) {
    Screen->RecolorRow(uint16_t(left), uint16_t(y), uint32_t(x2 - left + 1), colors.data());
  }
}

std::string HexWord(uint16_t value) {
  std::string digits(4, '0');
  for (int i = 0; i < 4; ++i) digits[i] = DigitChars[(value >> (12 - 4 * i)) & 0xF];
  return digits;
}

std::string IssueDigits(uint16_t number) {
  std::string digits = "000";
  digits[0] = DigitChars[(number / 100) % 16];
  digits[1] = DigitChars[(number / 10) % 10];
  digits[2] = DigitChars[number % 10];
  return digits;
}

}  // namespace app
