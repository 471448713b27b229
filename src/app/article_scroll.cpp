/*
 * Works out where a key moves the page and how far a fixed key sequence has got, leaving drawing
 * to the caller.
 */
#include "app/article_scroll.h"

#include <algorithm>

#include "app/screens.h"

namespace app {

PageScroll ScrollPage(uint8_t key, int32_t top, int32_t lineCount, int32_t pageLines) {
  const int32_t lastTop = std::max(lineCount - pageLines, 0);
  switch (key) {
    case Key::Up:
      if (top > 0) return {top - 1, true};
      break;
    case Key::Down:
      if (top < lineCount - pageLines) return {top + 1, true};
      break;
    case Key::Home:
      return {0, true};
    case Key::End:
      return {lastTop, true};
    case Key::PageUp:
      return {std::max(top - pageLines, 0), true};
    case Key::PageDown:
      // The outer max matters for short articles: 10 lines at 20 a page give -10, raised to 0.
      return {std::max(std::min(top + pageLines, lineCount - pageLines), 0), true};
    default:
      break;
  }
  return {top, false};
}

bool HiddenSequence::Counts(uint8_t key) { return key >= Key::F1 && key <= Key::F9; }

bool HiddenSequence::Feed(uint8_t key) {
  if (key != WaveKeys[position_]) {
    position_ = 0;
    return false;
  }
  // Positions 0 to 8 only advance; a match at 9 completes the sequence and resets, keeping the
  // index inside WaveKeys.
  if (position_ < 9) {
    ++position_;
    return false;
  }
  position_ = 0;
  return true;
}

}  // namespace app
