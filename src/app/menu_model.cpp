/*
 * Turns the bytes of a menu record into entries, then derives from those entries the canvas size
 * and the table the selection moves through. The functions share no state: the entries and the
 * table are passed from one step to the next.
 */
#include "app/menu_model.h"

#include <algorithm>

namespace app {

std::vector<MenuEntry> ReadMenuRecord(std::span<const uint8_t> body, uint32_t offset) {
  std::vector<MenuEntry> entries;
  const uint64_t end = body.size();
  uint64_t p = offset;
  while (p < end && entries.size() < MaxMenuEntries) {
    MenuEntry entry;
    uint8_t length = body[p];
    if (length == 0) {
      entry.Separator = true;
      entry.Kind = MenuKind::Separator;
      p += 1;
    } else {
      // An entry takes a length byte, the text and two more bytes: length 3 at offset 10 fills 10
      // to 15, so the body must hold at least 16. The 64-bit offset keeps this sum from wrapping.
      if (p + 1 + length + 2 > end) break;
      entry.Text.assign(reinterpret_cast<const char*>(&body[p + 1]), length);
      p += 1 + length;
      entry.Kind = body[p];
      entry.Argument = body[p + 1];
      p += 2;
    }
    entries.push_back(entry);
    if (!entry.Separator && entry.Kind == MenuKind::Close && entry.Argument == CloseArgument) {
      break;
    }
  }
  return entries;
}

MenuSize MeasureMenu(const std::vector<MenuEntry>& entries,
                     const std::function<uint16_t(std::string_view)>& textWidth, uint16_t maxWidth,
                     uint16_t maxHeight) {
  MenuSize size;
  for (const MenuEntry& entry : entries) {
    size.Height = uint16_t(size.Height + (entry.Separator ? SeparatorHeight : EntryHeight));
    if (!entry.Separator) size.Width = std::max(size.Width, textWidth(entry.Text));
  }
  size.Width = std::min(size.Width, maxWidth);
  size.Height = std::min(size.Height, maxHeight);
  return size;
}

MenuNavigation BuildNavigation(const std::vector<MenuEntry>& entries, uint16_t y) {
  MenuNavigation nav;
  nav.EntryTop[0] = uint16_t(y + 5);
  for (const MenuEntry& entry : entries) {
    uint16_t k = nav.Count++;
    // The slot after the last entry receives the bottom of its band, hence the extra array
    // element. With y 100, a text entry and then a separator give tops 105, 120 and 125.
    nav.EntryTop[k + 1] =
        uint16_t(nav.EntryTop[k] + (entry.Separator ? SeparatorHeight : EntryHeight));
    nav.Kind[k] = entry.Kind;
    nav.Argument[k] = entry.Argument;
    if (!entry.Separator && entry.Kind == MenuKind::Close) break;  // the list ends at the first 255
  }
  return nav;
}

bool Selectable(const MenuNavigation& nav, uint16_t k) {
  return nav.Kind[k] != MenuKind::Separator;
}

bool AnySelectable(const MenuNavigation& nav) {
  for (uint16_t k = 0; k < nav.Count; ++k) {
    if (Selectable(nav, k)) return true;
  }
  return false;
}

uint16_t StepUp(const MenuNavigation& nav, uint16_t selected) {
  do {
    // Adding Count before subtracting avoids going below zero: from 0 with five entries the result
    // is 4.
    selected = uint16_t((selected + nav.Count - 1) % nav.Count);
  } while (!Selectable(nav, selected));
  return selected;
}

uint16_t StepDown(const MenuNavigation& nav, uint16_t selected) {
  do {
    selected = uint16_t((selected + 1) % nav.Count);
  } while (!Selectable(nav, selected));
  return selected;
}

uint16_t FirstSelection(const MenuNavigation& nav) {
  // AnySelectable is asked first because StepUp loops until it finds a selectable entry.
  if (!AnySelectable(nav) || Selectable(nav, 0)) return 0;
  return StepUp(nav, 0);
}

}  // namespace app
