#pragma once
// What the article viewer's keys do to its page: the line at the top of the page after each
// scrolling key, and the count of the hidden key sequence among the function keys. Pure logic;
// the viewer (article_viewer.cpp) draws what these report.
#include <cstdint>

namespace app {

struct PageScroll {
  int32_t Top = 0;      // the line at the top of the page
  bool Redraw = false;  // whether the page is drawn again (Home and End redraw even in place)
};

// The page after key (Up, Down, Home, End, Page Up, Page Down; others change nothing) for an
// article of lineCount lines on a page of pageLines lines whose top line is top. The page never
// starts before the first line, and scrolling down stops where the last line of the article is
// the last of the page (an article shorter than the page stays at its first line).
PageScroll ScrollPage(uint8_t key, int32_t top, int32_t lineCount, int32_t pageLines);

// The hidden sequence of the viewer: F7 F2 F9 F4 F8 F1 F6 F2 F7 F4, among the keys F1 to F9
// (other keys do not count and do not break it).
inline constexpr uint8_t WaveKeys[10] = {65, 60, 67, 62, 66, 59, 64, 60, 65, 62};

class HiddenSequence {
 public:
  // Whether key is one of F1 to F9, the keys the sequence is made of.
  static bool Counts(uint8_t key);
  // Takes one of F1 to F9; true when it completes the sequence, which then starts again. A
  // wrong key starts the count again without counting as a first key.
  bool Feed(uint8_t key);

 private:
  uint16_t position_ = 0;
};

}  // namespace app
