#pragma once
// The issue list's window: which ten of the present issues are on show and which visible row
// is marked, and how the list's keys move them. Pure arithmetic; the screen (issue_list.cpp)
// draws what it reports.
#include <cstdint>

namespace app {

inline constexpr uint16_t ListRows = 10;

struct ListWindow {
  uint16_t Count = 0;  // issues in the list
  uint16_t Top = 0;    // list index of the first visible row
  uint16_t Row = 0;    // the marked row, 0 to 9
  uint16_t Selected() const { return uint16_t(Top + Row); }
};

// What a key changed, and so what the screen draws again.
enum class ListChange {
  None,    // nothing
  Row,     // the mark: unmark the old row, mark the new one (End does so even when it stays)
  Scroll,  // the window moved by a row under the mark: unmark, redraw the rows, mark
  Page,    // the window moved by a page, the mark to its first row: redraw the rows, mark
};

// Applies one of Up, Down, Home, End, Page Up and Page Down; other keys change nothing.
ListChange MoveInList(ListWindow& window, uint8_t key);

}  // namespace app
