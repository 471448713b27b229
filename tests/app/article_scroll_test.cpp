// The article viewer's page arithmetic and the count of its hidden key sequence.
#include "app/article_scroll.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/screens.h"

namespace {

using app::Key::Down;
using app::Key::End;
using app::Key::Enter;
using app::Key::Home;
using app::Key::PageDown;
using app::Key::PageUp;
using app::Key::Up;

struct Case {
  const char* What;
  uint8_t Key;
  int32_t Top, Lines, PageLines;
  int32_t WantTop;
  bool WantRedraw;
};

TEST(ArticleScroll, TheTopLineAfterEachKey) {
  // 60 lines on pages of 21: the last page starts at line 39.
  const Case cases[] = {
      {"page down", PageDown, 0, 60, 21, 21, true},
      {"page down stops at the last page", PageDown, 21, 60, 21, 39, true},
      {"page down on the last page redraws in place", PageDown, 39, 60, 21, 39, true},
      {"down on the last page", Down, 39, 60, 21, 39, false},
      {"down", Down, 38, 60, 21, 39, true},
      {"up", Up, 39, 60, 21, 38, true},
      {"up at the first line", Up, 0, 60, 21, 0, false},
      {"home", Home, 30, 60, 21, 0, true},
      {"home at the top redraws", Home, 0, 60, 21, 0, true},
      {"end", End, 3, 60, 21, 39, true},
      {"page up stops at the first line", PageUp, 10, 60, 21, 0, true},
      {"page up", PageUp, 30, 60, 21, 9, true},
      {"other keys", Enter, 30, 60, 21, 30, false},
      // Shorter than a page: everything stays at the first line.
      {"end of a short article", End, 0, 5, 21, 0, true},
      {"page down in a short article", PageDown, 0, 5, 21, 0, true},
      {"down in a short article", Down, 0, 5, 21, 0, false},
      {"down in an empty article", Down, 0, 0, 21, 0, false},
      {"exactly a page", PageDown, 0, 21, 21, 0, true},
      {"one line more than a page", Down, 0, 22, 21, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    app::PageScroll scroll = app::ScrollPage(c.Key, c.Top, c.Lines, c.PageLines);
    EXPECT_EQ(scroll.Top, c.WantTop);
    EXPECT_EQ(scroll.Redraw, c.WantRedraw);
  }
}

// F1 to F9 by number.
uint8_t F(int n) { return uint8_t(app::Key::F1 + n - 1); }

// Which of the keys completed the sequence, by position.
std::vector<int> Completions(const std::vector<int>& functionKeys) {
  app::HiddenSequence sequence;
  std::vector<int> done;
  for (size_t i = 0; i < functionKeys.size(); ++i) {
    if (sequence.Feed(F(functionKeys[i]))) done.push_back(int(i));
  }
  return done;
}

TEST(HiddenSequence, CompletesOnTheTenthRightKeyOnly) {
  const std::vector<int> whole = {7, 2, 9, 4, 8, 1, 6, 2, 7, 4};
  EXPECT_EQ(Completions(whole), std::vector<int>{9});
  std::vector<int> twice = whole;
  twice.insert(twice.end(), whole.begin(), whole.end());
  EXPECT_EQ(Completions(twice), (std::vector<int>{9, 19}));  // and starts again after
  // A wrong key restarts the count; the whole sequence after it still completes.
  EXPECT_EQ(Completions({7, 3, 7, 2, 9, 4, 8, 1, 6, 2, 7, 4}), std::vector<int>{11});
  // One wrong key in the middle spoils that attempt.
  EXPECT_EQ(Completions({7, 2, 9, 3, 4, 8, 1, 6, 2, 7, 4}), std::vector<int>{});
  // A wrong key that happens to be the first of the sequence does not count as a new start.
  EXPECT_EQ(Completions({7, 2, 7, 2, 9, 4, 8, 1, 6, 2, 7, 4}), std::vector<int>{});
}

TEST(HiddenSequence, OnlyF1ToF9Count) {
  EXPECT_TRUE(app::HiddenSequence::Counts(app::Key::F1));
  EXPECT_TRUE(app::HiddenSequence::Counts(app::Key::F9));
  EXPECT_FALSE(app::HiddenSequence::Counts(68));  // F10
  EXPECT_FALSE(app::HiddenSequence::Counts(87));  // F11
  EXPECT_FALSE(app::HiddenSequence::Counts(app::Key::F12));
  EXPECT_FALSE(app::HiddenSequence::Counts(app::Key::Escape));
}

}  // namespace
