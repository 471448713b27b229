/*
 * Checks the textual description of the screen that is published alongside the pixels, for the
 * issue list, menus, articles and messages. The describe calls take no machine argument; their
 * result is read back through the text of the TestMachine that each test creates first. Tests
 * compare either single items or the whole description flattened into one string.
 */
#include "app/screen_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using platform::ScreenKind;
using platform::TextItem;
using platform::TextRole;
using testing_support::TestMachine;

// Writes each item as its role's number, its text and a bar, so one comparison covers roles,
// texts, order and count: a selected Quit gives "2Quit|".
std::string Said(const platform::ScreenText& text) {
  std::string out;
  for (const TextItem& item : text.Items()) out += std::to_string(int(item.Role)) + item.Text + "|";
  return out;
}

TEST(ScreenDescription, TheListNamesEveryIssueAndMarksTheSelectedOne) {
  TestMachine pc;
  app::DescribeIssueList({1, 2, 17}, 1);
  const platform::ScreenText& text = pc.Machine.Text();
  EXPECT_EQ(text.Kind(), ScreenKind::List);
  ASSERT_EQ(text.Items().size(), 5U);
  EXPECT_EQ(text.Items()[0].Role, TextRole::Heading);
  EXPECT_EQ(text.Items()[2].Text, "ISSUE001");
  // The selection is a zero-based position, not an issue number: two items precede the issues, so
  // position 1 lands on item 3.
  EXPECT_EQ(text.Items()[3].Role, TextRole::Selected);
  EXPECT_EQ(text.Items()[3].Text, "ISSUE002");
  EXPECT_EQ(text.Items()[4].Role, TextRole::Entry);
}

// A host follows the serial: it moves only when the screen says something new.
TEST(ScreenDescription, OnlyANewDescriptionMovesTheSerial) {
  TestMachine pc;
  const platform::ScreenText& text = pc.Machine.Text();
  app::DescribeIssueList({1, 2}, 0);
  uint64_t first = text.Serial();
  app::DescribeIssueList({1, 2}, 0);
  EXPECT_EQ(text.Serial(), first);
  // Only the selection differs here, which is enough to count as new, and the whole description
  // moves the serial by one, not once per item.
  app::DescribeIssueList({1, 2}, 1);
  EXPECT_EQ(text.Serial(), first + 1);
}

TEST(ScreenDescription, AMenuSkipsSeparatorsAndMarksOnlyAChoosableEntry) {
  TestMachine pc;
  std::vector<app::MenuEntry> entries{
      {false, "News", 1, 0}, {true, "", 0, 0}, {false, "Quit", 0, 0}};
  // Index 2 counts the separator, so it means Quit although Quit is the second entry described.
  app::DescribeMenu(entries, 2, true);
  EXPECT_EQ(Said(pc.Machine.Text()), "0Marziplex: the disk magazine of the month|1News|2Quit|");
  app::DescribeMenu(entries, 0, false);
  EXPECT_EQ(Said(pc.Machine.Text()), "0Marziplex: the disk magazine of the month|1News|1Quit|");
}

// The page's lines from its top, as drawn: no carriage returns, no trailing spaces, no empty
// lines between paragraphs; a line table reaching past the body reads only the body.
TEST(ScreenDescription, AnArticleSaysThePageItShows) {
  TestMachine pc;
  std::string body = "One two \rThree\rFour";
  std::vector<uint8_t> bytes(body.begin(), body.end());
  app::ArticleLines lines;
  lines.LineStart = {0, 8, 9, 15, 15, 40};
  app::DescribeArticle("Title", bytes, lines, 0, 3);
  EXPECT_EQ(Said(pc.Machine.Text()), "0Title|3One two|3Three|");
  app::DescribeArticle("Title", bytes, lines, 3, 3);
  EXPECT_EQ(Said(pc.Machine.Text()), "0Title|3Four|");
  // A message is added after the page's items and leaves the kind as Article.
  app::DescribeMessage("Tag not supported in this version");
  EXPECT_EQ(Said(pc.Machine.Text()), "0Title|3Four|4Tag not supported in this version|");
  EXPECT_EQ(pc.Machine.Text().Kind(), ScreenKind::Article);
}

}  // namespace
