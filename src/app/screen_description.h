#pragma once
// The reader's screens described in words, for the machine's screen text (platform/
// screen_text.h): each screen says what it shows from what it already holds to draw it, and
// only when it has drawn something new.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/article_lines.h"
#include "app/menu_model.h"

namespace app {

// The issue list: the prompt, every issue, and the one the bar is on.
void DescribeIssueList(const std::vector<uint16_t>& issues, uint16_t selected);
// A menu under the magazine's title: its entries, and the one the bar is on (none when nothing
// in it can be chosen).
void DescribeMenu(const std::vector<MenuEntry>& entries, uint16_t selected, bool selectable);
// An article's title and the lines of the page shown, from its top line.
void DescribeArticle(std::string_view title, std::span<const uint8_t> body,
                     const ArticleLines& lines, int32_t top, int32_t pageLines);
void DescribeAbout();
void DescribeCredits();
// A message on the message row over the screen described last (a tag the reader cannot show).
void DescribeMessage(std::string_view message);

}  // namespace app
