#pragma once
// The menu model: the entries of a menu record in an issue's body, their size on screen, and
// the navigation table the selection moves through. Pure logic over the body's bytes, shared by
// the reader's menus (menus.cpp) and the toolkit.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/issue_file.h"

namespace app {

// Rows of an entry's band on the menu canvas.
inline constexpr uint16_t EntryHeight = 15;
inline constexpr uint16_t SeparatorHeight = 5;

struct MenuEntry {
  bool Separator = false;
  std::string Text;
  uint8_t Kind = 0;  // MenuKind::Separator for a separator
  uint8_t Argument = 0;
};

// The entries of the menu record at offset in body, read only inside the body: up to and
// including the closing entry (kind 255, argument 255), at most MaxMenuEntries of them. An entry
// whose text, kind or argument would reach past the body ends the record before it.
std::vector<MenuEntry> ReadMenuRecord(std::span<const uint8_t> body, uint32_t offset);

struct MenuSize {
  uint16_t Width = 0;  // the widest text
  uint16_t Height = 0;
};

// The canvas a menu's entries need, no larger than maxWidth x maxHeight (the screen: anything
// beyond it is never seen, and a canvas as wide as a 16-bit width would take minutes to
// reveal). textWidth gives a text's width as the font draws it.
MenuSize MeasureMenu(const std::vector<MenuEntry>& entries,
                     const std::function<uint16_t(std::string_view)>& textWidth, uint16_t maxWidth,
                     uint16_t maxHeight);

// The navigation table: for each entry up to the first closing entry (kind 255 with any
// argument), the top row of its band on screen, its kind and its argument. Separators stay in
// the table (kind MenuKind::Separator) but are never selected.
struct MenuNavigation {
  uint16_t EntryTop[MaxMenuEntries + 1] = {};
  uint8_t Kind[MaxMenuEntries + 1] = {};
  uint8_t Argument[MaxMenuEntries + 1] = {};
  uint16_t Count = 0;
};

// The table of a menu whose frame's top edge is at row y (the first band starts 5 rows below).
MenuNavigation BuildNavigation(const std::vector<MenuEntry>& entries, uint16_t y);

bool Selectable(const MenuNavigation& nav, uint16_t k);
bool AnySelectable(const MenuNavigation& nav);
// The selectable entry before or after selected, wrapping round at either end. Only for a
// table with a selectable entry.
uint16_t StepUp(const MenuNavigation& nav, uint16_t selected);
uint16_t StepDown(const MenuNavigation& nav, uint16_t selected);
// The entry marked when the menu opens: the first, or when that is a separator the one above it
// (the last selectable, round the end). 0 when nothing is selectable.
uint16_t FirstSelection(const MenuNavigation& nav);

}  // namespace app
