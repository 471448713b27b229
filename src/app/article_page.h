#pragma once
// An article's pages as the viewer shows them: its lines broken to the reader buffer's width,
// the pages Page Down steps through from the top, and the drawing of one page into the reader
// buffer. The viewer draws its page with these, and the toolkit renders pages with them.
#include <cstdint>
#include <span>
#include <vector>

#include "app/article_lines.h"
#include "gfx/bitmap.h"

namespace app {

class Magazine;

// The line table of an article of the loaded issue (article below ArticleCount), broken to
// the magazine's reader buffer.
ArticleLines ViewerLines(const Magazine& magazine, uint16_t article);

// Lines on a page of the magazine's reader buffer.
int32_t PageLinesOf(const Magazine& magazine);

// The top lines of the pages from the first to the last, as Page Down moves the page.
std::vector<int32_t> PageTops(int32_t lineCount, int32_t pageLines);

// Draws the page whose top line is top into buffer (cleared first), character by character,
// one text line per 15 rows.
void DrawPageLines(gfx::Bitmap& buffer, std::span<const uint8_t> body, const ArticleLines& lines,
                   int32_t top, int32_t pageLines);

}  // namespace app
