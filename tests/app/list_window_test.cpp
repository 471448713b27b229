// The issue list's window arithmetic: which rows show and which is marked after each key, and
// what the screen must draw again.
#include "app/list_window.h"

#include <gtest/gtest.h>

#include "app/screens.h"
#include "support/printers.h"

namespace {

namespace Key = app::Key;
using Change = app::ListChange;

// Row counts from the window's top, so the marked issue is Top + Row, counted from 0. The Want
// fields hold the window and the redraw after one key.
struct Case {
  const char* What;
  uint16_t Count, Top, Row;
  uint8_t Pressed;
  uint16_t WantTop, WantRow;
  Change WantChange;
};

// The window shows ten rows. Page keys move Top by ten and put the mark on row 0, but only where
// that is possible: from Top 3 of 15 issues, down gives 13, while up changes nothing. End goes to
// the last filled row of the present window, so Top 10 of 15 gives row 4, not a new Top.
TEST(ListWindow, KeysMoveTheMarkAndTheWindowWithinTheList) {
  const Case cases[] = {
      {"up at the first issue", 5, 0, 0, Key::Up, 0, 0, Change::None},
      {"up inside the window", 15, 3, 4, Key::Up, 3, 3, Change::Row},
      {"up at the window's top scrolls", 15, 3, 0, Key::Up, 2, 0, Change::Scroll},
      {"down at the last issue", 5, 0, 4, Key::Down, 0, 4, Change::None},
      {"down at the last of ten", 10, 0, 9, Key::Down, 0, 9, Change::None},
      {"down at the window's foot scrolls", 15, 0, 9, Key::Down, 1, 9, Change::Scroll},
      {"down in an empty list", 0, 0, 0, Key::Down, 0, 0, Change::None},
      {"home keeps the window", 15, 3, 5, Key::Home, 3, 0, Change::Row},
      {"home on the first row", 15, 3, 0, Key::Home, 3, 0, Change::None},
      {"end in a full window", 15, 0, 2, Key::End, 0, 9, Change::Row},
      {"end where the list ends in the window", 15, 10, 0, Key::End, 10, 4, Change::Row},
      {"end already there still redraws the mark", 15, 10, 4, Key::End, 10, 4, Change::Row},
      {"end with one issue", 1, 0, 0, Key::End, 0, 0, Change::Row},
      {"page up short of a page", 15, 3, 5, Key::PageUp, 3, 5, Change::None},
      {"page up a whole page", 15, 10, 4, Key::PageUp, 0, 0, Change::Page},
      {"page down onto a part page", 15, 0, 5, Key::PageDown, 10, 0, Change::Page},
      {"page down from a scrolled window", 15, 3, 0, Key::PageDown, 13, 0, Change::Page},
      {"page down with exactly ten", 10, 0, 3, Key::PageDown, 0, 3, Change::None},
      {"a key of no movement", 15, 3, 5, Key::Enter, 3, 5, Change::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    app::ListWindow window{c.Count, c.Top, c.Row};
    EXPECT_EQ(app::MoveInList(window, c.Pressed), c.WantChange);
    EXPECT_EQ(window.Top, c.WantTop);
    EXPECT_EQ(window.Row, c.WantRow);
    EXPECT_EQ(window.Count, c.Count);
  }
}

// Of the 30 presses, 9 move the mark to the last row, 15 scroll the window and the last 6 do
// nothing: 15 + 9 = 24, the last of 25 issues. The way back splits in the same manner.
TEST(ListWindow, ArrowsWalkTheWholeListAndBack) {
  app::ListWindow window{25, 0, 0};
  for (int i = 0; i < 30; ++i) app::MoveInList(window, Key::Down);
  EXPECT_EQ(window.Selected(), 24);
  EXPECT_EQ(window.Top, 15);
  EXPECT_EQ(window.Row, 9);
  for (int i = 0; i < 30; ++i) app::MoveInList(window, Key::Up);
  EXPECT_EQ(window.Selected(), 0);
  EXPECT_EQ(window.Top, 0);
}

}  // namespace
