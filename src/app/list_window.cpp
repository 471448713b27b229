/*
 * Turns a key into a new Top and Row and reports the kind of change, so that the caller can redraw
 * no more than needed. Moves past either end of the list leave the window as it is.
 */
#include "app/list_window.h"

#include "app/screens.h"

namespace app {
namespace {

ListChange Up(ListWindow& window) {
  if (window.Selected() == 0) return ListChange::None;
  if (window.Row == 0) {
    --window.Top;
    return ListChange::Scroll;
  }
  --window.Row;
  return ListChange::Row;
}

ListChange Down(ListWindow& window) {
  // The subtraction is done in int, so an empty list gives -1 and the key changes nothing.
  if (window.Selected() >= window.Count - 1) return ListChange::None;
  if (window.Row == ListRows - 1) {
    ++window.Top;
    return ListChange::Scroll;
  }
  ++window.Row;
  return ListChange::Row;
}

ListChange ToPage(ListWindow& window, uint16_t top) {
  window.Top = top;
  window.Row = 0;
  return ListChange::Page;
}

}  // namespace

ListChange MoveInList(ListWindow& window, uint8_t key) {
  switch (key) {
    case Key::Up:
      return Up(window);
    case Key::Down:
      return Down(window);
    case Key::Home:
      if (window.Row == 0) return ListChange::None;
      window.Row = 0;
      return ListChange::Row;
    case Key::End:
      // The last row of the window, or of the list when it ends inside the window.
      window.Row = window.Top + ListRows > window.Count ? uint16_t(window.Count - window.Top - 1)
                                                        : uint16_t(ListRows - 1);
      return ListChange::Row;
    case Key::PageUp:
      // Testing first keeps the unsigned Top from wrapping below zero.
      if (window.Top < ListRows) return ListChange::None;
      return ToPage(window, uint16_t(window.Top - ListRows));
    case Key::PageDown:
      // With 23 issues Top goes 0, 10, 20 and stops there, the last page showing three rows.
      if (window.Top + ListRows >= window.Count) return ListChange::None;
      return ToPage(window, uint16_t(window.Top + ListRows));
    default:
      return ListChange::None;
  }
}

}  // namespace app
