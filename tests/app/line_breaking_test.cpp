#include <gtest/gtest.h>

#include <string>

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

}  // namespace
