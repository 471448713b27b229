#pragma once
// What the reader's screens share: the keys they act on and the row of their messages. The
// screens themselves are operations of the Magazine (magazine.h), one file pair each:
// issue_list (the selection screen), menus, article_viewer, fixed_screens (title, about,
// credits). Their pure logic lives in list_window, menu_model, article_lines and article_scroll.
#include <cstdint>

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

// The top row of the one-line messages ("Loading...", the unsupported-tag notice).
inline constexpr uint16_t MessageRow = 120;

}  // namespace app
