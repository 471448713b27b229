#pragma once
// An article's line table: where each line of its text starts once the text is broken to the
// width of the viewer's page. Pure logic over the body's bytes and the font's advances, shared
// by the reader's article viewer and the toolkit.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace app {

// How far the font advances for a character code, in pixels.
using AdvanceOf = std::function<uint16_t(uint8_t)>;

// Breaks text[start, end) into lines no wider than limit pixels; returns the line starts, one
// more than there are lines (the last is where breaking stopped). Positions are offsets into
// text. A carriage return (13) ends a paragraph, and every paragraph is followed by an empty
// line; a line ends just after its last space, or at the limit when it has none.
std::vector<int32_t> BreakLines(const uint8_t* text, int32_t start, int32_t end,
                                const AdvanceOf& widthOf, uint16_t limit);

struct ArticleLines {
  uint32_t Start = 0;  // the article's text: body[Start, End)
  uint32_t End = 0;
  std::vector<int32_t> LineStart;  // body offsets, one more than there are lines
  int32_t LineCount() const { return int32_t(LineStart.size()) - 1; }
};

// The line table of the article whose text runs from offset `from` up to `to` in body, broken
// to pageWidth pixels. Offsets outside the body are clamped to it, and an end before the start
// gives an empty article (one line start, no lines).
ArticleLines BreakArticle(std::span<const uint8_t> body, uint32_t from, uint32_t to,
                          const AdvanceOf& widthOf, uint16_t pageWidth);

}  // namespace app
