/*
 * Breaks an article into lines as wide as the reader buffer, finds how many lines fit on a page,
 * and draws one page a character at a time. The line table from ViewerLines supplies both the line
 * count for paging and the byte ranges DrawPageLines walks.
 */
#include "app/article_page.h"

#include <string_view>

#include "app/article_scroll.h"
#include "app/article_viewer.h"
#include "app/magazine.h"
#include "app/screens.h"
#include "gfx/font.h"

namespace app {
namespace {

uint16_t CharWidth(uint8_t code) { return gfx::FontTable[code].Advance; }

}  // namespace

ArticleLines ViewerLines(const Magazine& magazine, uint16_t article) {
  return BreakArticle(magazine.Body(), magazine.ArticleOffset[article],
                      magazine.ArticleOffset[article + 1], CharWidth, magazine.ReaderBuffer.MaxX);
}

int32_t PageLinesOf(const Magazine& magazine) {
  // MaxY is the last row, so 305 rows give 20 lines and the 5 left over stay blank.
  return (magazine.ReaderBuffer.MaxY + 1) / LineHeight;
}

std::vector<int32_t> PageTops(int32_t lineCount, int32_t pageLines) {
  std::vector<int32_t> tops{0};
  for (;;) {
    int32_t next = ScrollPage(Key::PageDown, tops.back(), lineCount, pageLines).Top;
    // The clamp at the last full page ends the loop: 45 lines at 20 a page give tops 0, 20, 25.
    if (next <= tops.back()) return tops;
    tops.push_back(next);
  }
}

void DrawPageLines(gfx::Bitmap& buffer, std::span<const uint8_t> body, const ArticleLines& lines,
                   int32_t top, int32_t pageLines) {
  buffer.Clear(0);
  const std::vector<int32_t>& starts = lines.LineStart;
  for (int32_t k = 0; k < pageLines && top + k < lines.LineCount(); ++k) {
    uint16_t column = 0;
    // A line ends where the next entry starts, so LineStart needs one entry beyond the last line.
    for (int32_t at = starts[size_t(top) + size_t(k)]; at < starts[size_t(top) + size_t(k) + 1];
         ++at) {
      uint8_t code = body[size_t(at)];
      buffer.DrawText(column, uint16_t(LineHeight * k),
                      std::string_view(reinterpret_cast<const char*>(&body[size_t(at)]), 1));
      column = uint16_t(column + CharWidth(code));
    }
  }
}

}  // namespace app
