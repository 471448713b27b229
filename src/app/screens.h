#pragma once
// The reader's screens: the issue list, the pop-up menus and the article viewer. The screens
// themselves are operations of the Magazine (magazine.h); this header holds what they share and
// the pieces tests look at directly.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace app {

// Set-1 make codes of the keys the screens act on.
namespace Key {
inline constexpr uint8_t Escape = 1;
inline constexpr uint8_t Enter = 28;
inline constexpr uint8_t F1 = 59;
inline constexpr uint8_t F9 = 67;
inline constexpr uint8_t Home = 71;
inline constexpr uint8_t Up = 72;
inline constexpr uint8_t PageUp = 73;
inline constexpr uint8_t Left = 75;
inline constexpr uint8_t Right = 77;
inline constexpr uint8_t End = 79;
inline constexpr uint8_t Down = 80;
inline constexpr uint8_t PageDown = 81;
inline constexpr uint8_t F12 = 88;
}  // namespace Key

// The hidden sequence of the article viewer: F7 F2 F9 F4 F8 F1 F6 F2 F7 F4.
inline constexpr uint8_t WaveKeys[10] = {65, 60, 67, 62, 66, 59, 64, 60, 65, 62};

inline constexpr std::string_view NoticeLine =
    "A Marziplex production: written, drawn and coded by its readers";

// The state of the issue selection screen while it runs.
struct IssuePicker {
  std::vector<uint16_t> IssueList;
  uint16_t IssueCount = 0;
  uint16_t TopIndex = 0;
  uint16_t CursorRow = 0;
  uint16_t BoxLeft = 0, BoxTop = 0, BoxRight = 0, BoxBottom = 0;
  bool Quit = false;
  uint8_t LastKey = 0;
};

// Breaks text[start, end) into lines no wider than limit pixels (widths by character code);
// returns the line starts, one more than there are lines (the last is where breaking stopped).
// Positions are offsets into text.
std::vector<int32_t> BreakLines(const uint8_t* text, int32_t start, int32_t end,
                                const std::function<uint16_t(uint8_t)>& widthOf, uint16_t limit);

}  // namespace app
