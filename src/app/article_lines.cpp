#include "app/article_lines.h"

#include <algorithm>

namespace app {

std::vector<int32_t> BreakLines(const uint8_t* text, int32_t start, int32_t end,
                                const AdvanceOf& widthOf, uint16_t limit) {
  std::vector<int32_t> lines{start};
  int32_t p = start;
  while (p < end) {
    int32_t lineStart = lines.back();
    uint32_t wd = 0;
    uint8_t ch = 0;
    for (;;) {
      ch = text[p];
      wd += widthOf(ch);
      ++p;
      if (ch == 13 || p >= end || wd >= limit) break;
    }
    if (wd >= limit) --p;  // the character that reached the limit starts the next line
    if (p < end) {
      // End the line just after its last space or carriage return; a line without one before
      // the limit breaks at the limit.
      int32_t q = p;
      while (q > lineStart && text[q] != 13 && text[q] != 32) --q;
      if (text[q] == 13 || text[q] == 32) p = q + 1;
    }
    if (p <= lineStart) p = lineStart + 1;  // a glyph wider than the page still moves on
    if (ch == 13) lines.push_back(p);       // the empty line after every paragraph
    lines.push_back(p);
  }
  return lines;
}

ArticleLines BreakArticle(std::span<const uint8_t> body, uint32_t from, uint32_t to,
                          const AdvanceOf& widthOf, uint16_t pageWidth) {
  ArticleLines article;
  uint32_t bodyEnd = uint32_t(body.size());
  article.Start = std::min(from, bodyEnd);
  article.End = std::max(article.Start, std::min(to, bodyEnd));
  const uint8_t* text = body.empty() ? nullptr : body.data() + article.Start;
  std::vector<int32_t> lines =
      BreakLines(text, 0, int32_t(article.End - article.Start), widthOf, pageWidth);
  article.LineStart.reserve(lines.size());
  for (int32_t line : lines) article.LineStart.push_back(int32_t(article.Start) + line);
  return article;
}

}  // namespace app
