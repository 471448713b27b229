// The reader's screens driven end to end: the real reader on the emulated PC under the headless
// host, with key scripts, checked on the indexed screenshots it writes. The font and pictures
// are the demo magazine's (made by our toolkit at build time); the issues are packed by
// `mrz pack` from small manifests written here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/article_viewer.h"
#include "app/furniture.h"
#include "app/magazine.h"
#include "app/menu_model.h"
#include "app/menus.h"
#include "app/screens.h"
#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/png_file.h"
#include "host/reader.h"
#include "support/pixel_compare.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

using testing_support::BuildDir;
using testing_support::PixelIs;
using testing_support::SamePixels;
using testing_support::ViewOf;

// Screen geometry of 640 x 480. The program computes these from the screen's size; they are
// written out here to pin where the design puts things at 640 x 480.
constexpr int ListTextLeft = 293;
constexpr int ListFirstRowTop = 164;
constexpr int TextWindowLeft = 5;
constexpr int TextWindowTop = 145;  // SaveTop - 5
constexpr int SaveTop = 150;

// The marked row shows the furniture's colours shifted down by the highlight.
bool Highlighted(uint8_t p) {
  return p >= app::StripeColor - app::HighlightShift && p <= app::CornerColor - app::HighlightShift;
}
uint8_t Unmarked(uint8_t p) { return Highlighted(p) ? uint8_t(p + app::HighlightShift) : p; }

class ReaderScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"FONT.DAT", "marziple.pcx", "CREDITS.PCX"}) {
      fs::copy_file(BuildDir() / "demo" / name, Dir.Path() / name);
    }
  }

  // Packs an issue from a manifest (articles named there are written by Article first).
  void Pack(int number, const std::string& manifest) {
    Dir.WriteFile("issue.toml", manifest);
    char name[16];
    std::snprintf(name, sizeof name, "ISSUE%03d.MRZ", number);
    std::string command = (BuildDir() / "tools/mrz/mrz").string() + " pack " +
                          (Dir.Path() / "issue.toml").string() + " -o " +
                          (Dir.Path() / name).string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << manifest;
  }
  void CopyIssue(int from, int to) {
    char a[16], b[16];
    std::snprintf(a, sizeof a, "ISSUE%03d.MRZ", from);
    std::snprintf(b, sizeof b, "ISSUE%03d.MRZ", to);
    fs::copy_file(Dir.Path() / a, Dir.Path() / b, fs::copy_options::overwrite_existing);
  }
  void Index(const std::vector<int>& present) {
    std::vector<uint8_t> flags(app::IssueSlots, 0);
    for (int n : present) flags[n - 1] = 1;
    Dir.WriteFile("MRZ.IDX", flags);
  }
  void Article(const std::string& file, const std::string& text) { Dir.WriteFile(file, text); }

  int Run(const std::string& keys) {
    host::ReaderOptions options;
    options.Headless = true;
    options.Directory = Dir.Path();
    options.Keys = keys;
    testing::internal::CaptureStdout();
    int status = host::RunReader(options);
    testing::internal::GetCapturedStdout();
    return status;
  }

  // "shot:NAME" for the script; Shot(NAME) reads the picture back.
  std::string ShotToken(const std::string& name) const {
    return "shot:" + (Dir.Path() / (name + ".png")).string();
  }
  gfx::IndexedImage Shot(const std::string& name) {
    gfx::IndexedImage image;
    std::string error;
    EXPECT_TRUE(gfx::ReadIndexedPng((Dir.Path() / (name + ".png")).string(), image, error))
        << error;
    if (image.Pixels.empty()) image.Pixels.assign(640 * 480, 0);
    return image;
  }

  // The text as the font draws it, in a strip of the given width and a line's height.
  std::vector<uint8_t> Rendered(const std::string& text, int width) {
    testing_support::TestMachine pc;
    fs::copy_file(Dir.Path() / "FONT.DAT", pc.Dir.Path() / "FONT.DAT");
    EXPECT_TRUE(gfx::LoadFont("FONT.DAT"));
    gfx::Bitmap strip;
    EXPECT_TRUE(strip.Create(uint16_t(width), app::LineHeight));
    strip.DrawText(0, 0, text);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < app::LineHeight; ++y) {
      for (int x = 0; x < width; ++x) pixels.push_back(strip.GetPixel(uint16_t(x), uint16_t(y)));
    }
    strip.Free();
    gfx::FreeFont();
    return pixels;
  }
  // The strip of WIDTH from (left, top) shows TEXT as the font draws it, once the marked row's
  // colours are taken back.
  testing::AssertionResult Shows(const gfx::IndexedImage& shot, const std::string& text, int left,
                                 int top, int width) {
    std::vector<uint8_t> expected = Rendered(text, width);
    std::vector<uint8_t> shown = Region(shot, left, top, width);
    auto at = [&](const std::vector<uint8_t>& pixels) {
      return ViewOf(pixels, uint32_t(width), shot.Palette, uint32_t(left), uint32_t(top));
    };
    return SamePixels(at(expected), at(shown));
  }
  // The shot's pixels from (left, top), with the marked row's colours taken back, at that place
  // of the screen.
  static std::vector<uint8_t> Region(const gfx::IndexedImage& shot, int left, int top, int width,
                                     int height = app::LineHeight) {
    std::vector<uint8_t> pixels;
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        pixels.push_back(Unmarked(shot.Pixels[size_t(y) * shot.Width + size_t(x)]));
      }
    }
    return pixels;
  }
  static bool AnyHighlight(const gfx::IndexedImage& shot, int left, int top, int width,
                           int height) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        if (Highlighted(shot.Pixels[size_t(y) * shot.Width + size_t(x)])) return true;
      }
    }
    return false;
  }
  // Rows top to bottom hold colour 0 only; either way the result says which pixel decided.
  static testing::AssertionResult Blank(const gfx::IndexedImage& shot, int top, int bottom) {
    const testing_support::PixelView view = ViewOf(shot);
    for (int y = top; y <= bottom; ++y) {
      for (uint32_t x = 0; x < shot.Width; ++x) {
        testing::AssertionResult black = PixelIs(view, x, uint32_t(y), 0);
        if (!black) {
          return testing::AssertionFailure()
                 << "rows " << top << " to " << bottom << " are not blank: " << black.message();
        }
      }
    }
    return testing::AssertionSuccess() << "rows " << top << " to " << bottom << " are blank";
  }

  // The issue list: which visible row is marked (-1: none), and what a row shows.
  static int MarkedRow(const gfx::IndexedImage& shot) {
    for (int row = 0; row < app::ListRows; ++row) {
      if (AnyHighlight(shot, ListTextLeft, ListFirstRowTop + 16 * row, 59, app::LineHeight)) {
        return row;
      }
    }
    return -1;
  }
  testing::AssertionResult RowShows(const gfx::IndexedImage& shot, int row, int issue) {
    char text[16];
    std::snprintf(text, sizeof text, "ISSUE%03d", issue);
    testing::AssertionResult same = Shows(shot, text, ListTextLeft, ListFirstRowTop + 16 * row, 66);
    if (same) return testing::AssertionSuccess() << "row " << row << " shows " << text;
    return testing::AssertionFailure() << "row " << row << " does not show " << text
                                       << " (the marked colours taken back): " << same.message();
  }

  testing_support::TempDir Dir;
};

constexpr const char* OneArticleIssue = R"(
left = 40
top = 155
[[article]]
title = "Lines"
file = "lines.txt"
[[menu]]
entries = [ { text = "Read", article = 0 } ]
)";

TEST_F(ReaderScreens, TheListBoxAndItsHighlight) {
  Article("lines.txt", "Hello");
  Pack(1, OneArticleIssue);
  CopyIssue(1, 2);
  Index({1, 2});
  ASSERT_EQ(Run(ShotToken("list")), 0);
  gfx::IndexedImage shot = Shot("list");
  // The frame from (279, 159) to (359, 324): corners, the edges between.
  EXPECT_TRUE(PixelIs(ViewOf(shot), 279, 159, app::CornerColor));
  EXPECT_TRUE(PixelIs(ViewOf(shot), 359, 324, app::CornerColor));
  EXPECT_TRUE(PixelIs(ViewOf(shot), 283, 159, app::CornerColor));
  EXPECT_TRUE(PixelIs(ViewOf(shot), 284, 159, app::EdgeColor));
  EXPECT_TRUE(PixelIs(ViewOf(shot), 279, 200, app::EdgeColor));
  EXPECT_TRUE(PixelIs(ViewOf(shot), 280, 200, 0));
  // Row 0 is marked, in the highlight colours only inside its band; row 1 is not.
  EXPECT_EQ(MarkedRow(shot), 0);
  EXPECT_FALSE(AnyHighlight(shot, 280, 160, 79, 4));
  EXPECT_TRUE(RowShows(shot, 0, 1));
  EXPECT_TRUE(RowShows(shot, 1, 2));
  // The prompt line starts at row 339.
  EXPECT_TRUE(Blank(shot, 325, 338));
  EXPECT_FALSE(Blank(shot, 339, 341));
}

TEST_F(ReaderScreens, ListKeysWithOneTenAndFifteenIssues) {
  Article("lines.txt", "Hello");
  Pack(1, OneArticleIssue);
  for (int n = 2; n <= 15; ++n) CopyIssue(1, n);

  Index({1});
  ASSERT_EQ(Run("Up Down PgUp PgDn " + ShotToken("one") + " End " + ShotToken("one-end")), 0);
  EXPECT_EQ(MarkedRow(Shot("one")), 0);
  EXPECT_EQ(MarkedRow(Shot("one-end")), 0);

  Index({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ASSERT_EQ(Run("End " + ShotToken("ten-end") + " Down PgDn " + ShotToken("ten-down")), 0);
  EXPECT_EQ(MarkedRow(Shot("ten-end")), 9);
  gfx::IndexedImage tenDown = Shot("ten-down");
  EXPECT_EQ(MarkedRow(tenDown), 9);
  EXPECT_TRUE(RowShows(tenDown, 0, 1));
  EXPECT_TRUE(RowShows(tenDown, 9, 10));

  Index({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  ASSERT_EQ(Run("PgDn " + ShotToken("p1") + " End " + ShotToken("p2") + " PgUp " + ShotToken("p3")),
            0);
  gfx::IndexedImage p1 = Shot("p1");
  EXPECT_EQ(MarkedRow(p1), 0);
  EXPECT_TRUE(RowShows(p1, 0, 11));
  EXPECT_TRUE(RowShows(p1, 4, 15));
  EXPECT_EQ(MarkedRow(Shot("p2")), 4);
  gfx::IndexedImage p3 = Shot("p3");
  EXPECT_EQ(MarkedRow(p3), 0);
  EXPECT_TRUE(RowShows(p3, 0, 1));

  // Scrolled by the arrows to TopIndex 3: Page Up does nothing, Home marks the row showing 4.
  std::string down12;
  for (int i = 0; i < 12; ++i) down12 += "Down ";
  ASSERT_EQ(Run(down12 + "PgUp " + ShotToken("s1") + " Home " + ShotToken("s2") + " Up Up Up Up " +
                ShotToken("s3")),
            0);
  gfx::IndexedImage s1 = Shot("s1");
  EXPECT_EQ(MarkedRow(s1), 9);
  EXPECT_TRUE(RowShows(s1, 0, 3 + 1));
  gfx::IndexedImage s2 = Shot("s2");
  EXPECT_EQ(MarkedRow(s2), 0);
  EXPECT_TRUE(RowShows(s2, 0, 4));
  gfx::IndexedImage s3 = Shot("s3");  // the window scrolled back to the top, row 0 marked
  EXPECT_EQ(MarkedRow(s3), 0);
  EXPECT_TRUE(RowShows(s3, 0, 1));
}

TEST_F(ReaderScreens, RescanFindsNewIssuesAndForgetsDeletedOnes) {
  Article("lines.txt", "Hello");
  Pack(1, OneArticleIssue);
  CopyIssue(1, 3);
  CopyIssue(1, 2);
  Index({1, 3});  // issue 2 was copied in after the index was written
  ASSERT_EQ(Run("Down " + ShotToken("before") + " F12 " + ShotToken("after")), 0);
  EXPECT_TRUE(RowShows(Shot("before"), 1, 3));
  gfx::IndexedImage after = Shot("after");
  EXPECT_TRUE(RowShows(after, 1, 2));
  EXPECT_TRUE(RowShows(after, 2, 3));
  EXPECT_EQ(MarkedRow(after), 0);
  std::vector<uint8_t> index = Dir.ReadFile("MRZ.IDX");
  ASSERT_EQ(index.size(), 999u);
  EXPECT_EQ(index[1], 1);

  // Enter on an issue whose file is gone: the list is rebuilt without it, cursor on the first.
  fs::remove(Dir.Path() / "ISSUE002.MRZ");
  ASSERT_EQ(Run("Down Enter " + ShotToken("gone")), 0);
  gfx::IndexedImage gone = Shot("gone");
  EXPECT_TRUE(RowShows(gone, 0, 1));
  EXPECT_TRUE(RowShows(gone, 1, 3));
  EXPECT_EQ(MarkedRow(gone), 0);
}

// Menus at (40, 155): entry k of a menu of text entries has its band at 160 + 15k. The bands'
// rows are written out to pin where the design puts them.
class MenuScreens : public ReaderScreens {
 protected:
  // Packs issue 1: one article and menu 0 of the given entries, closed by "Close".
  void PackMenu(const std::string& entries) {
    Article("lines.txt", "Hello");
    Pack(1,
         "left = 40\ntop = 155\nclose_text = \"Close\"\n"
         "[[article]]\ntitle = \"Lines\"\nfile = \"lines.txt\"\n"
         "[[menu]]\nentries = [ " +
             entries + " ]\n");
    Index({1});
  }

  static constexpr int MenuLeft = 40;
  static constexpr int CanvasTop = 160;
  // The first row of the menu area with a highlighted pixel, or -1.
  static int MarkedTop(const gfx::IndexedImage& shot) {
    for (int y = CanvasTop; y < 440; ++y) {
      if (AnyHighlight(shot, MenuLeft + 5, y, 150, 1)) return y;
    }
    return -1;
  }
  // Every highlighted pixel lies in the entry band starting at row top.
  static testing::AssertionResult Marked(const gfx::IndexedImage& shot, int top) {
    int first = MarkedTop(shot);
    int last = -1;
    for (int y = CanvasTop; y < 440; ++y) {
      if (AnyHighlight(shot, MenuLeft + 5, y, 150, 1)) last = y;
    }
    const int bottom = top + app::EntryHeight - 1;
    if (first >= top && last <= bottom) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected the entry band at rows " << top << " to "
                                       << bottom << " marked, but the highlight covers rows "
                                       << first << " to " << last << " (-1: nowhere)";
  }
};

TEST_F(MenuScreens, SelectionSkipsSeparatorsAndWraps) {
  // Entries: A (160), separator (175), B (180), C of kind 128 (195), the closing entry (210).
  PackMenu(
      R"({ text = "Alpha", article = 0 }, { separator = true }, { text = "Bravo", article = 0 }, { text = "Charlie", kind = 128, arg = 0 })");
  ASSERT_EQ(Run("Enter " + ShotToken("m0") + " Up " + ShotToken("m1") + " Down Down " +
                ShotToken("m2") + " Down " + ShotToken("m3") + " Space F5 " + ShotToken("m4")),
            0);
  EXPECT_TRUE(Marked(Shot("m0"), 160));
  EXPECT_TRUE(Marked(Shot("m1"), 210));  // up from the first wraps to the last
  EXPECT_TRUE(Marked(Shot("m2"), 180));  // down from the last wraps, skipping the separator
  EXPECT_TRUE(Marked(Shot("m3"), 210));  // kind 128 is never selected
  EXPECT_TRUE(Marked(Shot("m4"), 210));  // other keys leave the menu as it was
}

TEST_F(MenuScreens, AMenuStartingWithASeparatorSelectsItsClosingEntry) {
  PackMenu(R"({ separator = true }, { text = "Alpha", article = 0 })");
  ASSERT_EQ(Run("Enter " + ShotToken("m")), 0);
  EXPECT_TRUE(Marked(Shot("m"), CanvasTop + app::SeparatorHeight + app::EntryHeight));
}

TEST_F(MenuScreens, UnsupportedKindMessageStaysWhileTheKeyIsHeld) {
  PackMenu(R"({ text = "Odd", kind = 7, arg = 0 }, { text = "Alpha", article = 0 })");
  ASSERT_EQ(Run("Enter hold:Enter " + ShotToken("held") + " release:Enter " +
                ShotToken("released") + " Down " + ShotToken("cleared")),
            0);
  const int messageBottom = app::MessageRow + 14;
  EXPECT_FALSE(Blank(Shot("held"), app::MessageRow, messageBottom));
  EXPECT_FALSE(Blank(Shot("released"), app::MessageRow, messageBottom));
  gfx::IndexedImage cleared = Shot("cleared");
  EXPECT_TRUE(Blank(cleared, app::MessageRow, 145));  // the band the menus clear, to row 145
  EXPECT_TRUE(Marked(cleared, 160));  // the key that cleared the message did nothing else
}

TEST_F(MenuScreens, AMenuThatNamesItselfNestsNoDeeperThanTheLimit) {
  PackMenu(R"({ text = "Again", kind = 0, arg = 0 })");  // entry 0 opens menu 0 again
  std::string enters;
  for (int i = 0; i < app::MaxMenuDepth + 12; ++i) enters += "Enter ";
  std::string escapes;
  for (int i = 1; i < app::MaxMenuDepth; ++i) escapes += "Esc ";
  ASSERT_EQ(Run(ShotToken("list") + " Enter " + enters + escapes + ShotToken("one-open") + " Esc " +
                ShotToken("closed")),
            0);
  // The Enters past the limit opened nothing: one Escape fewer than the limit leaves the first
  // menu open, and the next one closes it and gives the list back.
  gfx::IndexedImage list = Shot("list");
  EXPECT_NE(Shot("one-open").Pixels, list.Pixels);
  EXPECT_TRUE(SamePixels(ViewOf(list), ViewOf(Shot("closed"))));
}

TEST_F(MenuScreens, ATitlePictureOfAnotherKindLeavesTheTitleScreenWithoutOne) {
  PackMenu(R"({ text = "Credits", credits = true })");
  ASSERT_EQ(Run(ShotToken("pcx")), 0);
  EXPECT_FALSE(Blank(Shot("pcx"), 17, 119));  // the demo's picture
  // A BMP file is recognised but not decoded. Nothing is copied from the empty picture, and
  // after the credits the title screen does not show the menu's canvas in its place either.
  std::vector<uint8_t> bmp(1078, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Dir.WriteFile("marziple.pcx", bmp);
  ASSERT_EQ(Run(ShotToken("title") + " Enter Enter Esc " + ShotToken("after-credits")), 0);
  gfx::IndexedImage title = Shot("title");
  EXPECT_TRUE(Blank(title, 17, 119));
  EXPECT_TRUE(RowShows(title, 0, 1));
  EXPECT_TRUE(Blank(Shot("after-credits"), 17, 119));
}

// An article of 30 paragraphs, "Line 1" to "Line 30": 60 lines with the empty ones.
std::string NumberedLines() {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + "\n\n";
  return text;
}

TEST_F(ReaderScreens, ViewerScrollsStopsAtTheEndAndGivesTheScreenBack) {
  Article("lines.txt", NumberedLines());
  Pack(1, OneArticleIssue);
  Index({1});
  ASSERT_EQ(Run("Enter " + ShotToken("menu") + " Enter " + ShotToken("top") + " PgDn PgDn " +
                ShotToken("end") + " PgDn " + ShotToken("still") + " Up " + ShotToken("up") +
                " Esc " + ShotToken("back")),
            0);
  // Line k of the page shows TEXT.
  auto pageLine = [&](const gfx::IndexedImage& shot, int k, const std::string& text) {
    return Shows(shot, text, TextWindowLeft, TextWindowTop + app::LineHeight * k, 120);
  };
  gfx::IndexedImage top = Shot("top");
  EXPECT_TRUE(pageLine(top, 0, "Line 1"));
  EXPECT_TRUE(pageLine(top, 2, "Line 2"));
  // Page Down stops where the last line of the article is the last of the page: lines 38..59.
  gfx::IndexedImage end = Shot("end");
  EXPECT_TRUE(pageLine(end, 0, "Line 20"));
  EXPECT_TRUE(pageLine(end, 20, "Line 30"));
  EXPECT_TRUE(SamePixels(ViewOf(end), ViewOf(Shot("still"))));
  EXPECT_TRUE(pageLine(Shot("up"), 1, "Line 20"));
  // Escape puts the saved lower screen back exactly; rows 120 to SaveTop - 1 stay cleared.
  gfx::IndexedImage menu = Shot("menu");
  gfx::IndexedImage back = Shot("back");
  EXPECT_TRUE(SamePixels(ViewOf(menu).Area(0, SaveTop, 640, 480 - SaveTop),
                         ViewOf(back).Area(0, SaveTop, 640, 480 - SaveTop)));
  EXPECT_TRUE(Blank(back, app::MessageRow, SaveTop - 1));
}

// The wave landscape covers (40, 275) to (599, 474) on a 640 x 480 screen; its side bands carry
// each row's edge colour out to columns 5 and 633. Its colours are the blue ramp 64 to 127 of
// the design's palette, written out to pin it.
testing::AssertionResult WaveShown(const gfx::IndexedImage& shot) {
  auto at = [&](int x, int y) { return shot.Pixels[size_t(y) * shot.Width + size_t(x)]; };
  auto colour = [&](int x, int y) { return testing_support::ColourName(at(x, y), shot.Palette); };
  bool ramp = false;
  for (int y = 275; y <= 474; ++y) {
    for (int x = 40; x < 320; ++x) {
      if (at(x, y) != at(639 - x, y)) {
        return testing::AssertionFailure()
               << "no wave: not mirrored about the centre at row " << y << ": (" << x << ", " << y
               << ") is " << colour(x, y) << ", (" << 639 - x << ", " << y << ") is "
               << colour(639 - x, y);
      }
      if (at(x, y) >= 64 && at(x, y) <= 127) ramp = true;
    }
    if (at(5, y) != at(40, y) || at(633, y) != at(599, y)) {
      return testing::AssertionFailure()
             << "no wave: the side bands of row " << y << " do not carry its edge colours "
             << colour(40, y) << " and " << colour(599, y);
    }
  }
  if (!ramp) return testing::AssertionFailure() << "no wave: no pixel of the ramp 64 to 127";
  return testing::AssertionSuccess() << "the wave is shown";
}

TEST_F(ReaderScreens, TheHiddenSequenceSurvivesScrollingAndRestartsOnAWrongKey) {
  Article("lines.txt", NumberedLines());
  Pack(1, OneArticleIssue);
  Index({1});
  // Interleaved with scrolling keys and F10 to F12, which do not count; the key that ends the
  // effect (Escape) then closes the article.
  ASSERT_EQ(Run("Enter Enter F7 F2 Down F9 F4 F10 F8 F1 F11 F6 PgDn F2 F12 F7 F4 " +
                ShotToken("wave") + " Esc " + ShotToken("closed")),
            0);
  gfx::IndexedImage wave = Shot("wave");
  EXPECT_TRUE(WaveShown(wave));
  for (int n = 0; n < 64; ++n) {
    EXPECT_EQ(wave.Palette[64 + n], (gfx::Rgb{0, 0, uint8_t(n << 2 | n >> 4)})) << n;
  }
  gfx::IndexedImage closed = Shot("closed");
  EXPECT_TRUE(Blank(closed, app::MessageRow, SaveTop - 1));
  EXPECT_FALSE(WaveShown(closed));
  // A wrong function key among F1 to F9 starts the count again (and is no new start).
  ASSERT_EQ(Run("Enter Enter F7 F2 F9 F3 F4 F8 F1 F6 F2 F7 F4 " + ShotToken("none")), 0);
  EXPECT_FALSE(WaveShown(Shot("none")));
  // After a wrong key the whole sequence starts the effect, with the same first frame.
  ASSERT_EQ(Run("Enter Enter F7 F3 F7 F2 F9 F4 F8 F1 F6 F2 F7 F4 " + ShotToken("again")), 0);
  gfx::IndexedImage again = Shot("again");
  EXPECT_TRUE(WaveShown(again));
  EXPECT_TRUE(
      SamePixels(ViewOf(wave).Area(5, 275, 630, 200), ViewOf(again).Area(5, 275, 630, 200)));
}

TEST_F(ReaderScreens, AnEmptyArticleOpensOnAnEmptyPage) {
  Article("lines.txt", "");
  Pack(1, OneArticleIssue);
  Index({1});
  ASSERT_EQ(Run("Enter Enter " + ShotToken("a") + " PgDn End Down " + ShotToken("b")), 0);
  gfx::IndexedImage a = Shot("a");
  EXPECT_FALSE(Blank(a, 146, 470));  // the frame is there
  const std::vector<uint8_t> empty(629 * 330, 0);
  EXPECT_TRUE(SamePixels(ViewOf(empty, 629, a.Palette, TextWindowLeft, TextWindowTop),
                         ViewOf(a).Area(TextWindowLeft, TextWindowTop, 629, 330)));
  EXPECT_TRUE(SamePixels(ViewOf(a), ViewOf(Shot("b"))));
}

}  // namespace
