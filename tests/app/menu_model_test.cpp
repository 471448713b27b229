// The menu model: menu records read inside the body, the canvas a menu needs, and the
// navigation table the selection moves through.
#include "app/menu_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An entry's bytes: its length, text, kind and argument.
Bytes Entry(const std::string& text, uint8_t kind, uint8_t argument) {
  // An entry takes three bytes more than its text: "Go" with kind 0 and argument 1 becomes 2, 'G',
  // 'o', 0, 1.
  Bytes bytes;
  bytes.reserve(text.size() + 3);
  bytes.push_back(uint8_t(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(kind);
  bytes.push_back(argument);
  return bytes;
}
// A length of zero is the whole entry; no kind or argument follows it.
const Bytes Separator = {0};
// Kind and argument must both be 255 for the reading of a record to stop here.
const Bytes Close = Entry("Close", 255, 255);

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The entries in short: "text:kind/argument", "-" for a separator, joined by "|".
std::string Described(const std::vector<app::MenuEntry>& entries) {
  std::string out;
  for (const app::MenuEntry& entry : entries) {
    if (!out.empty()) out += "|";
    out += entry.Separator ? "-"
                           : entry.Text + ":" + std::to_string(entry.Kind) + "/" +
                                 std::to_string(entry.Argument);
  }
  return out;
}

// Offsets and lengths come from the body's own bytes, so each must be checked against its end.
// Entry("Skip") is 4 + 3 = 7 bytes, which puts the next record at 7, and Close is 8 bytes, so
// offset 8 is the first one outside. A cut entry is dropped whole, while the complete entries
// before it stay.
TEST(MenuModel, RecordsAreReadOnlyInsideTheBody) {
  struct Case {
    const char* What;
    Bytes Body;
    uint32_t Offset;
    std::string Want;
  };
  // 25 zero bytes are 25 separators, six more than a record may yield.
  Bytes separators(25, 0);
  const Case cases[] = {
      {"text, separator and the closing entry", Join({Entry("Go", 0, 1), Separator, Close}), 0,
       "Go:0/1|-|Close:255/255"},
      {"nothing after the closing entry is read", Join({Close, Entry("After", 1, 0)}), 0,
       "Close:255/255"},
      {"a record at an offset", Join({Entry("Skip", 1, 0), Entry("Here", 1, 2), Close}), 7,
       "Here:1/2|Close:255/255"},
      {"kind 255 with another argument does not end the record",
       Join({Entry("Q", 255, 7), Entry("R", 1, 0)}), 0, "Q:255/7|R:1/0"},
      {"the body ends without a closing entry", Join({Entry("A", 1, 0), Separator}), 0, "A:1/0|-"},
      {"an entry cut by the body's end is dropped", Join({Entry("A", 1, 0), {5, 'L', 'o'}}), 0,
       "A:1/0"},
      {"kind and argument past the end", {3, 'A', 'B', 'C', 1}, 0, ""},
      {"a length reaching past the end", {255, 'A'}, 0, ""},
      {"at most 19 entries", separators, 0, "-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-|-"},
      {"an offset at the end", Join({Close}), 8, ""},
      {"an offset past the end", Join({Close}), 0xFFFFFFFF, ""},
      {"an empty body", {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Described(app::ReadMenuRecord(c.Body, c.Offset)), c.Want);
  }
}

std::vector<app::MenuEntry> Entries(const Bytes& record) { return app::ReadMenuRecord(record, 0); }

TEST(MenuModel, TheCanvasFitsTheWidestTextAndNoMoreThanTheScreen) {
  auto tenEach = [](std::string_view s) { return uint16_t(10 * s.size()); };
  // The cast keeps 16 bits, where 65535 acts as -1, so a text of n characters measures 65536 - n.
  // Such widths lie close to the top of the range and must end at the screen's width instead of
  // wrapping to a small one.
  auto huge = [](std::string_view s) { return uint16_t(65535 * s.size()); };  // wraps
  std::vector<app::MenuEntry> menu = Entries(Join({Entry("Abc", 1, 0), Separator, Close}));
  app::MenuSize size = app::MeasureMenu(menu, tenEach, 640, 480);
  EXPECT_EQ(size.Width, 50);   // "Close"
  // Texts are 15 high and separators 5, whatever the font.
  EXPECT_EQ(size.Height, 35);  // 15 + 5 + 15
  // A font of 65535-pixel advances: "Close" is 65531 wide, "Abc" 65533.
  size = app::MeasureMenu(menu, huge, 640, 480);
  EXPECT_EQ(size.Width, 640);
  EXPECT_EQ(size.Height, 35);
  size = app::MeasureMenu(menu, tenEach, 40, 20);
  EXPECT_EQ(size.Width, 40);
  EXPECT_EQ(size.Height, 20);
  // Separators have no width of their own; a menu of separators only has none at all.
  size = app::MeasureMenu(Entries(Join({Separator, Separator})), tenEach, 640, 480);
  EXPECT_EQ(size.Width, 0);
  EXPECT_EQ(size.Height, 10);
}

TEST(MenuModel, TheNavigationTableEndsAtTheFirstClosingKind) {
  app::MenuNavigation nav = app::BuildNavigation(
      Entries(Join({Entry("A", 1, 3), Separator, Entry("B", 0, 2), Entry("X", 255, 9), Close})),
      155);
  ASSERT_EQ(nav.Count, 4);  // the 255 of argument 9 ends the list as the closing entry would
  // The first entry starts 5 below the given 155; each text then adds 15 and the separator 5. The
  // table has one value more than Count, so the last entry's foot, 210, can be read the same way
  // as the others.
  EXPECT_EQ((std::vector<uint16_t>(nav.EntryTop, nav.EntryTop + 5)),
            (std::vector<uint16_t>{160, 175, 180, 195, 210}));
  EXPECT_EQ((std::vector<uint8_t>(nav.Kind, nav.Kind + 4)),
            (std::vector<uint8_t>{1, app::MenuKind::Separator, 0, 255}));
  EXPECT_EQ((std::vector<uint8_t>(nav.Argument, nav.Argument + 4)),
            (std::vector<uint8_t>{3, 0, 2, 9}));
}

// FirstSelection takes entry 0 if it is selectable; otherwise it moves backwards with a wrap,
// which lands on the last selectable entry. In the third record reading stops at the closing
// entry, so the separator after it never reaches the table.
TEST(MenuModel, SelectionSkipsSeparatorsAndWrapsAtBothEnds) {
  struct Case {
    const char* What;
    Bytes Record;
    uint16_t First;
    std::vector<uint16_t> Downs;  // the selection after each Down from First
    std::vector<uint16_t> Ups;    // and after each Up from First
  };
  const Case cases[] = {
      {"separator in the middle",
       Join({Entry("A", 1, 0), Separator, Entry("B", 1, 0), Close}),
       0,
       {2, 3, 0},
       {3, 2, 0}},
      {"starting with a separator selects the last",
       Join({Separator, Entry("A", 1, 0), Close}),
       2,
       {1, 2},
       {1, 2}},
      {"one selectable entry stays", Join({Separator, Close, Separator}), 1, {1}, {1}},
      {"separators at both ends", Join({Separator, Entry("A", 1, 0), Separator}), 1, {1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    app::MenuNavigation nav = app::BuildNavigation(Entries(c.Record), 0);
    // Stepping looks for another selectable entry, so the table must have at least one before the
    // steps below make sense.
    ASSERT_TRUE(app::AnySelectable(nav));
    uint16_t selected = app::FirstSelection(nav);
    EXPECT_EQ(selected, c.First);
    for (uint16_t want : c.Downs) EXPECT_EQ(selected = app::StepDown(nav, selected), want);
    // The upward walk starts afresh from First, so it does not depend on where the downward one
    // ended.
    selected = c.First;
    for (uint16_t want : c.Ups) EXPECT_EQ(selected = app::StepUp(nav, selected), want);
  }
}

TEST(MenuModel, AMenuOfSeparatorsOnlyHasNothingToSelect) {
  app::MenuNavigation nav = app::BuildNavigation(Entries(Join({Separator, Separator})), 0);
  EXPECT_EQ(nav.Count, 2);
  EXPECT_FALSE(app::AnySelectable(nav));
  // The answer is 0 even though entry 0 is a separator, so a caller has to ask AnySelectable
  // before using it.
  EXPECT_EQ(app::FirstSelection(nav), 0);
  EXPECT_EQ(app::BuildNavigation({}, 0).Count, 0);
}

}  // namespace
