/*
 * Turns what each screen already holds into a list of role-tagged text items and hands it to the
 * machine's screen text. Each screen's function builds its list from scratch with the heading
 * first, and the shared helper moves it out whole. DescribeMessage is the exception: it starts
 * from the items already there, so the screen under the message has to be described first.
 */
#include "app/screen_description.h"

#include <string>
#include <utility>

#include "app/fixed_screens.h"
#include "app/furniture.h"
#include "app/issue_list.h"
#include "platform/machine.h"

namespace app {
namespace {

using platform::ScreenKind;
using platform::TextItem;
using platform::TextRole;

void Describe(ScreenKind kind, std::vector<TextItem> items) {
  platform::Pc().Text().Describe(kind, std::move(items));
}

// A line of the article as drawn: its bytes without the paragraph's carriage return.
std::string LineText(std::span<const uint8_t> body, int32_t from, int32_t to) {
  std::string text;
  // The second test keeps line starts that lie beyond the body from reading past it; such a line
  // comes out short or empty.
  for (int32_t at = from; at < to && size_t(at) < body.size(); ++at) {
    char code = char(body[size_t(at)]);
    if (code != '\r' && code != '\n') text += code;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

void DescribeIssueList(const std::vector<uint16_t>& issues, uint16_t selected) {
  std::vector<TextItem> items{{TextRole::Heading, std::string(MagazineTitle)},
                              {TextRole::Message, std::string(PromptText)}};
  for (size_t i = 0; i < issues.size(); ++i) {
    // The bar is matched by position in the list, not by issue number, so a position past the end
    // marks nothing.
    TextRole role = i == selected ? TextRole::Selected : TextRole::Entry;
    items.push_back({role, "ISSUE" + IssueDigits(issues[i])});
  }
  Describe(ScreenKind::List, std::move(items));
}

void DescribeMenu(const std::vector<MenuEntry>& entries, uint16_t selected, bool selectable) {
  std::vector<TextItem> items{{TextRole::Heading, std::string(MagazineTitle)}};
  for (size_t i = 0; i < entries.size(); ++i) {
    // Separators yield no item but still advance i, because selected counts them too.
    if (entries[i].Separator) continue;
    bool marked = selectable && i == selected;
    items.push_back({marked ? TextRole::Selected : TextRole::Entry, entries[i].Text});
  }
  Describe(ScreenKind::Menu, std::move(items));
}

void DescribeArticle(std::string_view title, std::span<const uint8_t> body,
                     const ArticleLines& lines, int32_t top, int32_t pageLines) {
  std::vector<TextItem> items{{TextRole::Heading, std::string(title)}};
  const std::vector<int32_t>& starts = lines.LineStart;
  for (int32_t k = 0; k < pageLines && top + k < lines.LineCount(); ++k) {
    size_t line = size_t(top) + size_t(k);
    // A line ends where the next one starts, so LineStart needs one entry more than there are
    // lines.
    std::string text = LineText(body, starts[line], starts[line + 1]);
    if (!text.empty()) items.push_back({TextRole::Line, std::move(text)});
  }
  Describe(ScreenKind::Article, std::move(items));
}

void DescribeAbout() {
  Describe(ScreenKind::About, {{TextRole::Heading, std::string(AboutName)},
                               {TextRole::Line, std::string(AboutVersion)},
                               {TextRole::Line, std::string(AboutBuilt)}});
}

void DescribeCredits() {
  Describe(ScreenKind::Credits,
           {{TextRole::Heading, "Credits"}, {TextRole::Message, "Press any key to go back."}});
}

void DescribeMessage(std::string_view message) {
  platform::ScreenText& text = platform::Pc().Text();
  // Works on a separate list and keeps the kind, so the message joins the screen instead of
  // replacing it.
  std::vector<TextItem> items = text.Items();
  items.push_back({TextRole::Message, std::string(message)});
  Describe(text.Kind(), std::move(items));
}

}  // namespace app
