#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "app/article_lines.h"

namespace {

// Every character 10 pixels wide; a page 45 pixels wide takes four characters before the limit.
std::vector<int32_t> Break(const std::string& text, uint16_t limit = 45) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return app::BreakLines(
      bytes, 0, int32_t(text.size()), [](uint8_t) { return uint16_t(10); }, limit);
}

TEST(LineBreaking, ParagraphsEndWithAnEmptyLine) {
  // "AB" CR "CD": "AB" with its carriage return, an empty line, "CD".
  EXPECT_EQ(Break("AB\rCD"), (std::vector<int32_t>{0, 3, 3, 5}));
  // An article that ends in a carriage return ends with an empty line.
  EXPECT_EQ(Break("AB\r"), (std::vector<int32_t>{0, 3, 3}));
  EXPECT_EQ(Break(""), (std::vector<int32_t>{0}));
}

TEST(LineBreaking, LinesBreakAfterTheirLastSpace) {
  // "AB CD EF": the fifth character reaches the limit; the line ends after "AB ".
  EXPECT_EQ(Break("AB CD EF"), (std::vector<int32_t>{0, 3, 6, 8}));
  // A paragraph whose first character is a space: the space joins the line that ended.
  EXPECT_EQ(Break("AB\r CD"), (std::vector<int32_t>{0, 4, 4, 6}));
}

TEST(LineBreaking, WordsLongerThanTheLineBreakAtTheLimit) {
  EXPECT_EQ(Break("ABCDEFGHIJ"), (std::vector<int32_t>{0, 4, 8, 10}));
  // A glyph wider than the whole page still moves on, one character per line.
  EXPECT_EQ(Break("AB", 5), (std::vector<int32_t>{0, 1, 2}));
}

TEST(ArticleLines, TheTableHoldsBodyOffsetsOfTheArticleClampedToTheBody) {
  const std::string body = "AB\rCDEF GH";  // articles: "AB\r" at 0, "CDEF GH" at 3
  struct Case {
    const char* What;
    uint32_t From, To;
    uint32_t WantStart, WantEnd;
    std::vector<int32_t> WantLines;
  };
  const Case cases[] = {
      {"the first article", 0, 3, 0, 3, {0, 3, 3}},
      {"the second, broken after its space", 3, 10, 3, 10, {3, 8, 10}},
      {"an end past the body", 3, 500, 3, 10, {3, 8, 10}},
      {"a start past the body", 400, 500, 10, 10, {10}},
      {"an end before the start", 3, 1, 3, 3, {3}},
  };
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    app::ArticleLines lines = app::BreakArticle(
        bytes, c.From, c.To, [](uint8_t) { return uint16_t(10); }, 45);
    EXPECT_EQ(lines.Start, c.WantStart);
    EXPECT_EQ(lines.End, c.WantEnd);
    EXPECT_EQ(lines.LineStart, c.WantLines);
    EXPECT_EQ(lines.LineCount(), int32_t(c.WantLines.size()) - 1);
  }
  // No body at all (no issue loaded): one line start and no lines.
  app::ArticleLines none = app::BreakArticle(
      {}, 0, 10, [](uint8_t) { return uint16_t(10); }, 45);
  EXPECT_EQ(none.LineStart, std::vector<int32_t>{0});
  EXPECT_EQ(none.LineCount(), 0);
}

}  // namespace
