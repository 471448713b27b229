// The small things of an export people trip over: file names of accented titles, markdown
// that would read an article's text as markup, counts in words, and the per-issue warnings of
// a whole folder's run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_machine.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/issue/issue_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::FileText;
using testing_support::TempDir;

// Copies the bytes up to the terminating zero, which is left out, and converts nothing. ASCII
// letters have the same codes in code page 437, so plain English text can be packed this way.
std::vector<uint8_t> Text(const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); }

TEST(ExportNames, AccentedLettersAreSpeltWithoutTheirAccents) {
  // Each run of characters that have no spelling becomes one hyphen, and none is left at either
  // end: the blank, the half sign, the pointer and the blank after "resund" give a single "-". A
  // title of box-drawing characters alone gives an empty slug. The second title is split before
  // its "e" because a hex escape takes every hex digit that follows, so \x9F and "e" would be read
  // as one number.
  const std::pair<const char*, const char*> cases[] = {
      {"Caf\xC3\xA9 au lait", "cafe-au-lait"},
      {"\xC3\x86sop's Gr\xC3\xB6\xC3\x9F"
       "e",
       "aesop-s-grosse"},
      {"\xC3\x98resund \xC2\xBD \xE2\x96\xBA Bj\xC3\xB6rk", "oresund-bjork"},
      {"\xFF\xFE broken UTF-8", "broken-utf-8"},
      {"\xE2\x95\x94\xE2\x95\x90", ""},
  };
  for (const auto& [title, slug] : cases) EXPECT_EQ(mrz::Slug(title), slug) << title;
}

TEST(ExportMarkdown, TextThatLooksLikeMarkupStaysText) {
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 150;
  // The last two values of an entry are its kind and its argument: 1, 0 opens article 0, and 255,
  // 255 closes the menu.
  content.Menus.push_back({{false, Text("Read"), 1, 0}, {false, Text("Back"), 255, 255}});
  // A carriage return ends a paragraph, so this text holds three, and the last two start with
  // blanks that must survive.
  content.Articles.push_back(
      {Text("Tips"), Text("Fish &amp; chips\r    Four blanks, not code\r - not a list\r")});
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", mrz::IssueFileBytes(content));
  std::string error;
  mrz::ExportedIssue issue =
      mrz::ReadForExport(dir.Path() / "ISSUE001.MRZ", *mrz::CodePage::Open(437, error));
  mrz::WriteTextExport(issue, mrz::OpenOutputFolder(dir.Path()), true);
  // The backslash keeps &amp; from being shown as a bare ampersand. Only the first leading blank
  // is written as &#32;, and the other three stay as they are; that is enough to stop four blanks
  // from starting a code block and a dash from starting a list.
  EXPECT_EQ(FileText(dir.Path() / "ISSUE001" / "00-tips.md"),
            "# Tips\n\nFish \\&amp; chips\n\n&#32;   Four blanks, not code\n\n&#32;- not a list\n");
  // The line break is part of the search, so "1 menus" would fail.
  EXPECT_NE(FileText(dir.Path() / "ISSUE001" / "index.md").find("# ISSUE001: 1 article, 1 menu\n"),
            std::string::npos);
}

// The page and the book put the articles in one order: the menus', the unreachable after.
TEST(ExportOrder, ThePageAndTheBookFollowTheMenus) {
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 150;
  // Kind 0 opens a menu, so the first entry leads to menu 1 and the second to article 1.
  content.Menus.push_back({{false, Text("More"), 0, 1},
                           {false, Text("Second"), 1, 1},
                           {false, Text("Back"), 255, 255}});
  content.Menus.push_back({{false, Text("Third"), 1, 3}, {false, Text("Back"), 255, 255}});
  for (const char* title : {"Zero", "One", "Two", "Three"}) {
    content.Articles.push_back({Text(title), Text("Text.\r")});
  }
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", mrz::IssueFileBytes(content));
  std::string error;
  mrz::ExportedIssue issue =
      mrz::ReadForExport(dir.Path() / "ISSUE001.MRZ", *mrz::CodePage::Open(437, error));
  // The walk goes down into a submenu where its entry stands: "More" gives article 3, then
  // "Second" gives article 1. No entry opens articles 0 and 2, so they follow by number.
  EXPECT_EQ(mrz::ReadingOrder(issue), (std::vector<int>{3, 1, 0, 2}));
  mrz::WriteHtmlExport(issue, std::nullopt, mrz::OpenOutputFolder(dir.Path()));
  std::string page = FileText(dir.Path() / "ISSUE001.html");
  size_t at = 0;
  for (const char* id : {"article-3", "article-1", "article-0", "article-2"}) {
    // The search starts at the previous hit, so an article placed too early in the page is not
    // found. After a miss the position stays, and the remaining ids are still checked.
    size_t found = page.find("<article id=\"" + std::string(id) + "\">", at);
    EXPECT_NE(found, std::string::npos) << id;
    at = found == std::string::npos ? at : found;
  }
}

// The credits picture beside the issue goes into the page and the book, as the title does.
TEST(ExportPictures, TheCreditsPictureIsInThePageAndTheBook) {
  const fs::path demo = BuildDir() / "demo";
  if (!fs::exists(demo / "CREDITS.PCX")) GTEST_SKIP() << "no demo magazine";
  TempDir dir;
  // The pictures are copied too because the export looks for them beside the issue.
  for (const char* name : {"ISSUE001.MRZ", "CREDITS.PCX", "marziple.pcx"}) {
    fs::copy_file(demo / name, dir.Path() / name);
  }
  const std::string mrz = (BuildDir() / "tools/mrz/mrz").string();
  // Both formats go into one output folder, so the second run meets a folder that already exists.
  for (const char* format : {"html", "epub"}) {
    std::string command = mrz + " extract " + (dir.Path() / "ISSUE001.MRZ").string() + " -o " +
                          (dir.Path() / "out").string() + " --format " + format;
    ASSERT_EQ(std::system(command.c_str()), 0) << format;
  }
  // iVBOR is how the PNG signature begins in base64, so this finds a picture held in the page
  // itself, not a link to a file.
  EXPECT_NE(
      FileText(dir.Path() / "out" / "ISSUE001.html").find("<img src=\"data:image/png;base64,iVBOR"),
      std::string::npos);
  EXPECT_NE(
      FileText(dir.Path() / "out" / "ISSUE001.html").find("alt=\"The magazine's credits picture\""),
      std::string::npos);
  std::string book = FileText(dir.Path() / "out" / "ISSUE001.epub");
  // An EPUB is a ZIP archive, which stores the names of its entries uncompressed, so they can be
  // found in the raw bytes.
  for (const char* part : {"EPUB/credits.png", "EPUB/credits.xhtml", "EPUB/cover.png"}) {
    EXPECT_NE(book.find(part), std::string::npos) << part;
  }
}

TEST(ExportBatch, AWholeFolderShowsEachIssuesWarnings) {
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 150;
  content.Menus.push_back({{false, Text("Back"), 255, 255}});
  // No entry of menu 0 opens this second menu, which is what the warning about menu 1 reports.
  content.Menus.push_back({{false, Text("Lost"), 255, 255}});
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", mrz::IssueFileBytes(content));
  // A pipe from popen carries standard output only, so 2>&1 is needed to catch warnings written to
  // the error stream.
  std::string command = (BuildDir() / "tools/mrz/mrz").string() + " extract --all " +
                        dir.Path().string() + " -o " + (dir.Path() / "out").string() + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  // The file name must stand before the warning, or a run over many issues would not tell which
  // one is meant.
  EXPECT_NE(out.find("ISSUE001.MRZ: warning: menu 1"), std::string::npos) << out;
}

TEST(ExportBatch, RenderSaysWhatIsOddInTheIssueAsExtractDoes) {
  const fs::path demo = BuildDir() / "demo";
  if (!fs::exists(demo / "FONT.DAT")) GTEST_SKIP() << "no demo magazine";
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 150;
  content.Menus.push_back({{false, Text("Back"), 255, 255}});
  content.Menus.push_back({{false, Text("Lost"), 255, 255}});
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", mrz::IssueFileBytes(content));
  // Only the font is copied. The title picture is left out on purpose, so that the notes have its
  // absence to report.
  fs::copy_file(demo / "FONT.DAT", dir.Path() / "FONT.DAT");
  // The error stream is thrown away, so whatever is found below must have come from the JSON on
  // standard output.
  std::string command = (BuildDir() / "tools/mrz/mrz").string() + " render " +
                        (dir.Path() / "ISSUE001.MRZ").string() + " -o " +
                        (dir.Path() / "out").string() + " --json 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  // The bracket before the text makes this the first of the notes; the warning about the menu may
  // stand at any place in the output.
  EXPECT_NE(out.find("\"notes\":[\"no marziple.pcx"), std::string::npos) << out;
  EXPECT_NE(out.find("\"warning: menu 1"), std::string::npos) << out;
}

}  // namespace
