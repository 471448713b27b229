// mrz info and the issue reader behind it: what an issue holds, where a damaged one breaks, and
// what the menus and the viewer would trip over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/issue_file.h"
#include "app/magazine.h"
#include "support/mrz_run.h"
#include "support/test_machine.h"
#include "tools/mrz/issue/issue_reader.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::TempDir;

const fs::path Fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "mrz_issue";

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

TEST(InfoVerb, ShowsTheIssueAndFailsForAFileThatIsNoIssue) {
  TempDir dir;
  mrz::IssueContent content = mrz::ReadManifest(Fixtures / "issue.toml", "ISSUE007.MRZ").Content;
  std::vector<uint8_t> bytes = mrz::IssueFileBytes(content);
  dir.WriteFile("ISSUE007.MRZ", bytes);
  const std::string issue = (dir.Path() / "ISSUE007.MRZ").string();

  MrzRun text = Mrz({"info", issue});
  EXPECT_EQ(text.Status, 0) << text.Err;
  // These come from different parts of the report: heading, counts, entry targets and texts. Code
  // page bytes must come out as UTF-8, and the entry of kind 7 gives a warning while the status
  // stays 0.
  for (const char* fragment :
       {"\"MARZIPLEX\"", "menu 0 at     left 24, top 160", "menus         2", "articles      3",
        "\"More \xE2\x96\xBA\"", "submenu 1", "article 0 \"Hello, caf\xC3\xA9\"", "credits",
        "about", "unsupported (kind 7, argument 3)", "\"Close the issue\"",
        "warning: menu 0, entry 6"}) {
    EXPECT_TRUE(Contains(text.Out, fragment)) << fragment << "\n" << text.Out;
  }

  MrzRun json = Mrz({"info", "--json", issue});
  EXPECT_EQ(json.Status, 0);
  EXPECT_TRUE(Contains(json.Out, "\"loadable\" : true"));
  EXPECT_TRUE(Contains(json.Out, "\"text\" : \"More \xE2\x96\xBA\""));

  // With two menus the offset table takes 2 x 4 = 8 bytes, offsets 26 to 33. Thirty bytes keep
  // offsets 0 to 29, so the first menu's offset is whole and the second's is missing.
  dir.WriteFile("SHORT.MRZ", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30));
  MrzRun shortFile = Mrz({"info", (dir.Path() / "SHORT.MRZ").string()});
  EXPECT_EQ(shortFile.Status, 1);
  EXPECT_TRUE(Contains(shortFile.Out,
                       "error: file offset 30: the file ends inside the menu "
                       "offset table (offsets 26 to 33)"));
  // The finding goes to standard output with the report, while the reason for status 1 goes to the
  // error output.
  EXPECT_TRUE(Contains(shortFile.Err, "SHORT.MRZ: cannot be read as an issue datafile"));
  MrzRun shortJson = Mrz({"info", "--json", (dir.Path() / "SHORT.MRZ").string()});
  EXPECT_EQ(shortJson.Status, 1);
  EXPECT_TRUE(Contains(shortJson.Out, "\"loadable\" : false"));

  MrzRun missing = Mrz({"info", (dir.Path() / "NONE.MRZ").string()});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_TRUE(Contains(missing.Err, "NONE.MRZ: cannot read"));
  MrzRun folder = Mrz({"info", dir.Path().string()});
  EXPECT_EQ(folder.Status, 1);
  EXPECT_TRUE(Contains(folder.Err, "is a folder"));
}

// ---- the info reader on damaged and odd files ----

mrz::IssueContent SmallContent() {
  // One menu and one article, so places can be worked out by hand: header 0 to 19, menu position
  // 20 to 23, counts at 24 and 25, menu offset 26 to 29, article offset 30 to 33, title length at
  // 34, title 35 to 39, body from 40.
  mrz::IssueContent content;
  content.Seed = 99;
  mrz::MenuItem open{false, Bytes("Open"), app::MenuKind::Article, 0};
  mrz::MenuItem close{false, Bytes("Back"), app::MenuKind::Close, app::CloseArgument};
  content.Menus = {{open, close}};
  content.Articles = {{Bytes("Title"), Bytes("Text\r")}};
  return content;
}

const mrz::IssueFinding* FindingAbout(const mrz::IssueReport& report, const std::string& what) {
  // Place and message are joined before the search, so a wanted text may span both, as in "menu 0:
  // has 21 entries". The pointer goes into the report's own list and is valid only while that
  // report lives.
  for (const mrz::IssueFinding& finding : report.Findings) {
    if (Contains(finding.Where + ": " + finding.What, what)) return &finding;
  }
  return nullptr;
}

TEST(IssueReader, DamagedFilesAreErrorsWithTheirPlace) {
  std::vector<uint8_t> whole = mrz::IssueFileBytes(SmallContent());
  // The length must not exceed that of the whole file, as the end iterator is computed unchecked.
  auto cut = [&](size_t length) {
    return std::vector<uint8_t>(whole.begin(), whole.begin() + long(length));
  };
  auto patched = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = whole;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    std::vector<uint8_t> file;
    // Each cut stops at the first missing byte: cut(37) keeps the length byte at 34 and two of the
    // five title letters, so the message gives 37 as the place and 35 to 39 as the field. The
    // patches hit the last signature letter, the two counts and the title length, each count or
    // length one past its limit.
    std::string message;
  } cases[] = {
      {cut(0), "file offset 0: the file ends inside the header (offsets 0 to 19)"},
      {cut(12), "file offset 12: the file ends inside the header"},
      {cut(23), "file offset 23: the file ends inside the menu position and the counts"},
      {cut(28), "file offset 28: the file ends inside the menu offset table (offsets 26 to 29)"},
      {cut(33), "file offset 33: the file ends inside the article offset table (offsets 30 to 33)"},
      {cut(34), "file offset 34: the file ends inside the title of article 0's length byte"},
      {cut(37), "file offset 37: the file ends inside the title of article 0 (offsets 35 to 39)"},
      {patched(8, 'Y'), "file offset 8: the signature reads \"MARZIPLEY\", not MARZIPLEX"},
      {patched(24, 29), "file offset 24: 29 menus; the reader holds at most 28"},
      {patched(25, 100), "file offset 25: 100 articles; the reader holds at most 99"},
      {patched(34, 81), "file offset 34: the title of article 0 is 81 characters long"},
  };
  for (const Case& c : cases) {
    mrz::IssueReport report = mrz::ReadIssue(c.file);
    EXPECT_FALSE(report.Loadable) << c.message;
    // Where the loader stops the program (a short file) and where it merely refuses the file.
    EXPECT_EQ(report.Truncated, Contains(c.message, "the file ends inside")) << c.message;
    EXPECT_TRUE(report.HasErrors()) << c.message;
    EXPECT_NE(FindingAbout(report, c.message), nullptr)
        << c.message << "\nfound: "
        << (report.Findings.empty() ? ""
                                    : report.Findings[0].Where + ": " + report.Findings[0].What);
  }
  // The signature's first letter may be lower case: the file loads without an error.
  mrz::IssueReport lower = mrz::ReadIssue(patched(0, 'm'));
  EXPECT_TRUE(lower.Loadable);
  EXPECT_FALSE(lower.HasErrors());
}

TEST(IssueReader, WarnsOfWhatTheMenusAndViewerWouldTripOver) {
  using Item = mrz::MenuItem;
  const Item close{false, Bytes("Back"), app::MenuKind::Close, app::CloseArgument};
  // 20 separators and the closing entry make 21, and separators count towards the limit of 19.
  std::vector<Item> tooMany(20, Item{true, {}, 0, 0});
  tooMany.push_back(close);
  struct Case {
    std::vector<Item> menu;
    // Body offset 0 is file offset 40, because the header, tables and title of the small issue
    // take 40 bytes. With a single menu and article, only index 0 exists, so argument 4 for a menu
    // and 1 for an article miss.
    std::string warning;
    size_t cut = 0;  // bytes taken from the end of the file
  } cases[] = {
      {{{false, Bytes("x"), 0, 4}, close},
       "menu 0, entry 0 (body offset 0, file offset 40): opens menu 4, which the issue does not "
       "have (1 menu)"},
      {{{false, Bytes("x"), 1, 1}, close},
       "opens article 1, which the issue does not have (1 article)"},
      {{{false, Bytes("x"), 2, 5}, close}, "kind 2 with argument 5 does nothing"},
      {{{false, Bytes("x"), 128, 0}, close}, "it can never be selected"},
      {{{false, Bytes("x"), 255, 3}, close}, "not the closing entry"},
      {{{false, Bytes("x"), 9, 0}, close},
       "has kind 9, which the reader answers with \"Tag not supported in this version\""},
      {{{false, Bytes(std::string(82, 'x')), 2, 0}, close}, "has a text of 82 characters"},
      {{{false, Bytes("x"), 1, 0}},
       "menu 0: reaches the end of the body without its closing entry"},
      {{{false, Bytes("x"), 1, 0}},
       "menu 0, entry 0 (body offset 0, file offset 40): runs past the end of the body",
       1},
      {tooMany, "menu 0: has 21 entries; the reader shows at most 19"},
      {{{false, Bytes("x"), 0, 0}, close},
       "menu 0: a submenu entry opens itself again, which it is reached from: the menus loop"},
  };
  for (const Case& c : cases) {
    mrz::IssueContent content = SmallContent();
    content.Menus = {c.menu};
    content.Articles[0].Text.clear();  // the menu record ends the body
    std::vector<uint8_t> file = mrz::IssueFileBytes(content, false);
    // The entry x of kind 1 is the four bytes 1, 'x', 1, 0, so cutting one byte takes its argument
    // away. The other cases cut nothing.
    file.resize(file.size() - c.cut);
    mrz::IssueReport report = mrz::ReadIssue(file);
    // Even an entry cut short leaves the issue loadable, as the header and tables are whole; such
    // findings must not count as errors.
    EXPECT_TRUE(report.Loadable);
    EXPECT_FALSE(report.HasErrors());
    EXPECT_NE(FindingAbout(report, c.warning), nullptr) << c.warning;
  }
}

}  // namespace
