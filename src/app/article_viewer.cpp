#include "app/article_viewer.h"

#include <algorithm>
#include <span>
#include <string>

#include "app/article_lines.h"
#include "app/article_page.h"
#include "app/article_scroll.h"
#include "app/furniture.h"
#include "app/lower_screen.h"
#include "app/magazine.h"
#include "app/screen_description.h"
#include "app/screens.h"
#include "gfx/font.h"
#include "sys/keyboard.h"

namespace app {
namespace {

// What the viewer shows: the article's lines, which of them is at the top of the page, and
// where on the screen the page is copied to.
struct ArticlePage {
  std::string Title;
  std::span<const uint8_t> Body;
  ArticleLines Lines;
  int32_t Top = 0;
  int32_t PageLines = 0;
  uint16_t WindowTop = 0;
};

// Clears the working band and the lower screen and frames the page.
void DrawViewerFrame(uint16_t saveTop) {
  Screen->Bar(0, MessageRow, Screen->MaxX, Screen->MaxY, 0);
  DrawFrame(0, int16_t(saveTop - 10), int16_t(Screen->MaxX), int16_t(Screen->MaxY), CornerColor,
            EdgeColor);
}

// Draws the page's lines into the reader buffer and copies it to the screen.
void DrawPage(gfx::Bitmap& buffer, const ArticlePage& page) {
  DrawPageLines(buffer, page.Body, page.Lines, page.Top, page.PageLines);
  Screen->CopyRect(5, page.WindowTop, buffer, 0, 0, buffer.MaxX, buffer.MaxY);
}

// Breaks the article into lines for the page, keeping the Magazine's line table in step.
ArticlePage OpenArticlePage(Magazine& magazine, uint16_t article, uint16_t windowTop) {
  ArticlePage page;
  page.WindowTop = windowTop;
  page.PageLines = PageLinesOf(magazine);
  page.Body = magazine.Body();
  page.Lines = ViewerLines(magazine, article);
  const std::vector<int32_t>& starts = page.Lines.LineStart;
  if (magazine.LineStart.size() < starts.size()) magazine.LineStart.resize(starts.size());
  std::copy(starts.begin(), starts.end(), magazine.LineStart.begin());
  return page;
}

// The wave landscape over the page, and the page again once a key ends it.
void ShowWave(Magazine& magazine, const ArticlePage& page) {
  Screen->Bar(5, page.WindowTop, uint16_t(Screen->MaxX - 5), uint16_t(Screen->MaxY - 5), 0);
  magazine.RunWaveEffect();
  DrawPage(magazine.ReaderBuffer, page);
}

// Scrolls the page and counts the hidden sequence until Escape or Left leaves the article.
void ReadArticleKeys(Magazine& magazine, ArticlePage& page) {
  HiddenSequence sequence;
  int32_t describedTop = -1;
  for (;;) {
    if (page.Top != describedTop) {
      DescribeArticle(page.Title, page.Body, page.Lines, page.Top, page.PageLines);
      describedTop = page.Top;
    }
    uint8_t key = sys::ReadKey();
    if (HiddenSequence::Counts(key)) {
      if (sequence.Feed(key)) ShowWave(magazine, page);
      continue;
    }
    if (key == Key::Escape || key == Key::Left) return;
    PageScroll scroll = ScrollPage(key, page.Top, page.Lines.LineCount(), page.PageLines);
    page.Top = scroll.Top;
    if (scroll.Redraw) DrawPage(magazine.ReaderBuffer, page);
  }
}

}  // namespace

void Magazine::ViewArticle(uint16_t article) {
  DrawTitleBar(Title(article));
  LineStart.assign(LineSlots, 0);
  CenterText(MessageRow, LoadingText);
  SavedLowerScreen saved(uint16_t(Screen->MaxY - ReaderBuffer.MaxY));
  DrawViewerFrame(saved.Top());
  ArticlePage page = OpenArticlePage(*this, article, uint16_t(saved.Top() - 5));
  page.Title = Title(article);
  DrawPage(ReaderBuffer, page);
  ReadArticleKeys(*this, page);
  Screen->Bar(0, MessageRow, Screen->MaxX, Screen->MaxY, 0);
  saved.Restore();
  DrawTitleBar(MagazineTitle);
}

}  // namespace app
