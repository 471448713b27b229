// mrz extract: the texts and the menu tree back out of packed issues, the code pages, damaged
// issues among good ones in a folder, and the output folder kept.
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
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

using testing_support::BuildDir;
using testing_support::Command;
using testing_support::FileText;
using testing_support::RunCommand;

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

// The page is opened at the first call and kept for the rest of the run, so the tests share one
// object and may hold on to the reference.
const mrz::CodePage& Cp437() {
  static const mrz::CodePage page = [] {
    std::string error;
    return *mrz::CodePage::Open(437, error);
  }();
  return page;
}

// A source with what the pack joins and what it keeps: wrapped lines, an indented paragraph,
// code page 437 letters and symbols, several blank lines between paragraphs.
constexpr const char* Letters =
    "Dear editors,\nyour last issue was\ngrand.\n\n\n  Indented, with \xC3\x84rger and "
    "\xC2\xBD \xE2\x96\xBA \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97.\n\nSigned, a reader";
// What Letters must come back as: the three wrapped lines are one paragraph joined by single
// blanks, two blank lines count as one break, and the two blanks of the indent stay.
constexpr const char* LettersParagraphs[] = {
    "Dear editors, your last issue was grand.",
    "  Indented, with \xC3\x84rger and \xC2\xBD \xE2\x96\xBA \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97.",
    "Signed, a reader"};

constexpr const char* Manifest = R"(
left = 40
top = 155
[[article]]
title = "Letters to the \u00C9ditor"
file = "letters.txt"
[[article]]
title = "Empty"
file = "empty.txt"
[[menu]]
id = "main"
close_text = "Leave"
entries = [
  { text = "Letters", article = 0 },
  { text = "More", submenu = "more" },
  { separator = true },
  { text = "About", about = true },
]
[[menu]]
id = "more"
entries = [ { text = "Empty one", article = 1 }, { text = "Up again", submenu = "main" } ]
)";

TEST(Extract, TextGivesBackTheSourceParagraphsTheTreeAndAManifestThatPacksTheSameFile) {
  TempDir dir;
  dir.WriteFile("letters.txt", std::string(Letters));
  dir.WriteFile("empty.txt", std::string());
  dir.WriteFile("issue.toml", std::string(Manifest));
  std::vector<uint8_t> packed =
      mrz::IssueFileBytes(mrz::ReadManifest(dir.Path() / "issue.toml", "ISSUE004.MRZ").Content);
  dir.WriteFile("ISSUE004.MRZ", packed);

  mrz::ExportedIssue issue = mrz::ReadForExport(dir.Path() / "ISSUE004.MRZ", Cp437());
  // The checks below index into the articles, so the test stops here if the issue did not load or
  // has another number of them.
  ASSERT_TRUE(issue.Loaded) << issue.LoadFault;
  ASSERT_EQ(issue.Articles.size(), 2u);
  EXPECT_EQ(issue.Articles[0].Title,
            "Letters to the \xC3\x89"
            "ditor");
  EXPECT_EQ(issue.Articles[0].Paragraphs,
            std::vector<std::string>(std::begin(LettersParagraphs), std::end(LettersParagraphs)));
  // An empty source gives no paragraphs at all, not one empty paragraph.
  EXPECT_TRUE(issue.Articles[1].Paragraphs.empty());
  for (const std::string& problem : issue.Problems) {
    // With a start position of 0, rfind can match only at the very beginning, so this asks whether
    // the line starts with "warning: ".
    EXPECT_EQ(problem.rfind("warning: ", 0), 0u) << problem;  // the way back up is one
  }

  fs::path out = dir.Path() / "out";
  EXPECT_EQ(mrz::WriteTextExport(issue, mrz::OpenOutputFolder(out), false).size(), 5u);
  std::string index = FileText(out / "ISSUE004" / "index.txt");
  // The tree: the submenu expanded under its entry, the way back up not repeated.
  EXPECT_TRUE(Contains(index,
                       "  \"Letters\": opens article 0 \"Letters to the \xC3\x89"
                       "ditor\" "
                       "(00-letters-to-the-editor.txt)\n"
                       "  \"More\": opens menu 1\n"
                       "    \"Empty one\": opens article 1 \"Empty\" (01-empty.txt)\n"
                       "    \"Up again\": opens menu 0 (listed above)\n"
                       "    \"Back\": closes the menu\n"
                       "  ----\n"
                       "  \"About\": shows the about box\n"
                       "  \"Leave\": closes the menu\n"))
      << index;
  // Paragraphs are parted by exactly one blank line, even where the source had two, and the old
  // line wraps are not put back. The text of the file therefore differs from letters.txt though it
  // packs to the same bytes.
  EXPECT_EQ(FileText(out / "ISSUE004" / "00-letters-to-the-editor.txt"),
            std::string(LettersParagraphs[0]) + "\n\n" + LettersParagraphs[1] + "\n\n" +
                LettersParagraphs[2] + "\n");

  // The extracted sources pack to the very same file.
  mrz::PackedManifest again =
      mrz::ReadManifest(out / "ISSUE004" / "issue.toml", out / "ISSUE004.MRZ");
  // Comparing whole files also covers what the index checks do not, such as the menu position.
  EXPECT_EQ(mrz::IssueFileBytes(again.Content), packed);
}

// An issue with everything an index must name rather than drop.
mrz::IssueContent OddIssue() {
  auto text = [](const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); };
  auto entry = [&](const char* t, uint8_t kind, uint8_t argument) {
    return mrz::MenuItem{false, text(t), kind, argument};
  };
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 155;
  // Kind 1 takes an article number and kind 0 a menu number, and neither article 9 nor menu 7
  // exists. Kinds 7, 2 and 128 each call for a wording of their own in the index. Only "Shown"
  // leads to something real, article 0.
  content.Menus.push_back({entry("Gone", 1, 9), entry("Nowhere", 0, 7), entry("Odd", 7, 3),
                           entry("Dud", 2, 5), entry("Never", 128, 0), entry("Shown", 1, 0),
                           entry("Close", 255, 255)});
  // This menu does open article 1, but no entry opens the menu itself. "Hidden" must therefore
  // count as unreachable: being named by some entry is not enough, the path has to start at menu
  // 0.
  content.Menus.push_back({entry("Lost menu", 1, 1), entry("Close", 255, 255)});
  content.Articles.push_back(mrz::ArticleItem{text("Shown"), text("A\r")});
  content.Articles.push_back(mrz::ArticleItem{text("Hidden"), text("B\r")});
  return content;
}

TEST(Extract, EntriesThatLeadNowhereAndUnreachablePartsAreListedAsSuch) {
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", mrz::IssueFileBytes(OddIssue(), false));
  mrz::ExportedIssue issue = mrz::ReadForExport(dir.Path() / "ISSUE001.MRZ", Cp437());
  ASSERT_TRUE(issue.Loaded);
  // Both forms are written into the same folder, where their files differ by extension.
  for (bool markdown : {false, true}) {
    mrz::WriteTextExport(issue, mrz::OpenOutputFolder(dir.Path()), markdown);
    std::string index = FileText(dir.Path() / "ISSUE001" / (markdown ? "index.md" : "index.txt"));
    for (const char* expected :
         {"points nowhere: the issue has no article 9", "points nowhere: the issue has no menu 7",
          "unsupported kind 7", "does nothing (kind 2, argument 5)",
          "can never be selected (kind 128)", "which no entry leads to",
          "\"Hidden\" (01-hidden.txt), not reachable from the menus", "warning: menu 1"}) {
      std::string wanted = expected;
      // Of the expected texts only the one for "Hidden" names a file. Markdown shows that name as
      // a link, so the whole text is replaced and not just its extension.
      if (markdown && wanted.find(".txt") != std::string::npos) {
        wanted = "\"Hidden\" [01-hidden.md](01-hidden.md), not reachable from the menus";
      }
      EXPECT_TRUE(Contains(index, wanted)) << wanted << "\n" << index;
    }
  }
}

TEST(Extract, CodePagesComeFromIconvAndControlCodesShowAsTheFontsSymbols) {
  // iconv's code page 437 agrees with the table the font and the pack are built from.
  for (int code = 1; code < 256; ++code) {
    std::string expected = mrz::Utf8FromCp437(std::vector<uint8_t>{uint8_t(code)});
    EXPECT_EQ(Cp437().Utf8(uint8_t(code)), expected) << code;
  }
  std::string error;
  std::optional<mrz::CodePage> cp850 = mrz::CodePage::Open(850, error);
  ASSERT_TRUE(cp850) << error;
  // Code 01h must look alike on both pages, since its picture does not depend on the page. 9Bh and
  // D5h stand for different characters on each, so a page that was ignored would show up here.
  struct Case {
    uint8_t code;
    const char* cp437;
    const char* cp850;
  } cases[] = {
      {'A', "A", "A"},
      {0x01, "\xE2\x98\xBA", "\xE2\x98\xBA"},  // the smiling face, not a control character
      {0x9B, "\xC2\xA2", "\xC3\xB8"},          // cent sign / o with stroke
      {0xD5, "\xE2\x95\x92", "\xC4\xB1"},      // box drawing / dotless i
  };
  for (const Case& c : cases) {
    // The cast makes a failure print the code as a number; a uint8_t would be printed as a
    // character.
    EXPECT_EQ(Cp437().Utf8(c.code), c.cp437) << int(c.code);
    EXPECT_EQ(cp850->Utf8(c.code), c.cp850) << int(c.code);
  }
  // An unknown page gives an empty optional, and the error text must name the number that was
  // asked for.
  EXPECT_FALSE(mrz::CodePage::Open(99999, error));
  EXPECT_TRUE(Contains(error, "99999"));
}

size_t Count(const std::string& text, const std::string& fragment) {
  size_t count = 0;
  // The search goes on one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa". For a line break the result is the number of lines.
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
    ++count;
  }
  return count;
}

TEST(Extract, ADamagedIssueAmongGoodOnesFailsAloneAndWhatItHoldsIsStillWritten) {
  TempDir dir;
  fs::path folder = dir.Path() / "magazine";
  fs::create_directories(folder);
  std::vector<uint8_t> good = mrz::IssueFileBytes(OddIssue(), false);
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write("ISSUE001.MRZ", good);
  // The lower-case name must be picked up as well, and its output folder keeps that spelling,
  // issue002.
  write("issue002.mrz", good);
  // Cut inside the second title: the first one can still be read.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 26 + 8 + 8 + 1 + 5 + 3);
  // The sum above is 51, so the file holds bytes 0 to 50. The first byte missed is number 51, the
  // offset that both the JSON and the index have to name.
  write("ISSUE003.MRZ", cut);
  std::vector<uint8_t> wrongSignature = good;
  // Changes one byte of the signature and leaves the rest good, so the fault must be reported at
  // offset 8.
  wrongSignature[8] = 'Y';
  write("ISSUE004.MRZ", wrongSignature);
  // Not an issue by its name, so it must be passed over and add no line to the output.
  write("notes.txt", {'x'});

  fs::path out = dir.Path() / "out";
  fs::create_directories(out / "ISSUE001");
  // A file that the export did not write, put where the output of ISSUE001 will go. It must still
  // be there after both runs.
  std::ofstream(out / "ISSUE001" / "mine.txt") << "kept";
  std::string mrz = (BuildDir() / "tools/mrz/mrz").string();
  // One job and several must give the same outcome. The second round also writes over the output
  // of the first.
  for (const char* jobs : {"1", "3"}) {
    Command run = RunCommand(mrz + " extract --all " + folder.string() + " -o " + out.string() +
                             " --json --jobs " + jobs);
    // The status is 1 as soon as one issue fails, even though the two good ones were written.
    EXPECT_EQ(run.Status, 1) << run.Out;
    // Each issue gives one line of JSON, failed or not: four issues, four lines, of which two say
    // ok.
    EXPECT_EQ(Count(run.Out, "\n"), 4u) << run.Out;
    EXPECT_EQ(Count(run.Out, "\"ok\":true"), 2u) << run.Out;
    EXPECT_TRUE(Contains(run.Out,
                         "ISSUE003.MRZ: damaged: file offset 51: the file ends inside "
                         "the title of article 1"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "ISSUE004.MRZ: damaged: file offset 8: the signature"))
        << run.Out;
  }
  EXPECT_EQ(FileText(out / "ISSUE001" / "mine.txt"), "kept");
  EXPECT_TRUE(fs::exists(out / "issue002" / "01-hidden.txt"));
  // The damaged issue gets a folder and an index too, with the title that was read before the cut
  // and the error that ended the reading.
  std::string damaged = FileText(out / "ISSUE003" / "index.txt");
  EXPECT_TRUE(Contains(damaged, "The reader cannot open this file")) << damaged;
  EXPECT_TRUE(Contains(damaged, "00 \"Shown\"")) << damaged;
  EXPECT_TRUE(Contains(damaged, "error: file offset 51")) << damaged;
}

}  // namespace

namespace {

// Codes 01h to 1Fh come out as the reader shows them with the font beside the issue: the demo's
// font draws them as nothing, so they are blanks, unless the code page's pictures are asked
// for; either way the manifest still packs the very same file.
TEST(Extract, ControlCodesFollowTheFontsGlyphsAndTheManifestStillPacksTheFile) {
  TempDir dir;
  dir.WriteFile("a.txt", "A smile \xE2\x98\xBA and \xE2\x96\xBC here.\n");
  dir.WriteFile("issue.toml",
                "left = 24\ntop = 160\n[[article]]\ntitle = \"Faces\"\nfile = \"a.txt\"\n"
                "[[menu]]\nentries = [ { text = \"Faces\", article = 0 } ]\n");
  const std::string mrz = (BuildDir() / "tools/mrz/mrz").string();
  // The issue is packed into a folder that holds the font, because extract takes the glyphs from
  // the FONT.DAT beside the issue.
  const fs::path zine = dir.Path() / "zine";
  fs::create_directory(zine);
  fs::copy_file(BuildDir() / "demo" / "FONT.DAT", zine / "FONT.DAT");
  ASSERT_EQ(RunCommand(mrz + " pack " + (dir.Path() / "issue.toml").string() + " -o " +
                       (zine / "ISSUE001.MRZ").string())
                .Status,
            0);
  const std::string packed = FileText(zine / "ISSUE001.MRZ");
  // Each symbol becomes one blank and keeps the blanks around it, which makes three in a row:
  // "smile", three blanks, "and". With the option the text is the same as the source.
  struct Case {
    const char* option;
    const char* text;
  } cases[] = {
      {"", "A smile   and   here.\n"},
      {" --control-pictures", "A smile \xE2\x98\xBA and \xE2\x96\xBC here.\n"},
  };
  for (const Case& c : cases) {
    // Each case has its own output folder, so a text left by the first cannot pass for the result
    // of the second.
    const fs::path out = dir.Path() / (*c.option == 0 ? "blanks" : "pictures");
    ASSERT_EQ(RunCommand(mrz + " extract " + (zine / "ISSUE001.MRZ").string() + " -o " +
                         out.string() + c.option)
                  .Status,
              0)
        << c.option;
    EXPECT_EQ(FileText(out / "ISSUE001" / "00-faces.txt"), c.text) << c.option;
    const fs::path again = dir.Path() / "again.MRZ";
    ASSERT_EQ(RunCommand(mrz + " pack " + (out / "ISSUE001" / "issue.toml").string() + " -o " +
                         again.string())
                  .Status,
              0)
        << c.option;
    // In the first case the article's text file holds plain blanks where the codes were, so
    // packing cannot get them back from that file. The manifest has to keep the codes in some
    // other way for the bytes to match.
    EXPECT_EQ(FileText(again), packed) << c.option;
  }
}

}  // namespace

namespace {

TEST(Extract, MarkdownShowsTheTitleAndCreditsPicturesBesideItsIndex) {
  TempDir dir;
  const std::string mrz = (BuildDir() / "tools/mrz/mrz").string();
  const fs::path out = dir.Path() / "out";
  ASSERT_EQ(RunCommand(mrz + " extract " + (BuildDir() / "demo" / "ISSUE001.MRZ").string() +
                       " -o " + out.string() + " --format markdown")
                .Status,
            0);
  const std::string index = FileText(out / "ISSUE001" / "index.md");
  // The links are bare file names, so they work only while the pictures lie in the same folder as
  // the index.
  EXPECT_TRUE(Contains(index, "![The magazine's title picture](title.png)")) << index;
  EXPECT_TRUE(Contains(index, "## Credits\n\n![The credits picture](credits.png)")) << index;
  for (const char* picture : {"title.png", "credits.png"}) {
    // A PNG file starts with a byte that is not a letter, followed by "PNG", so the comparison
    // skips the first byte.
    EXPECT_EQ(FileText(out / "ISSUE001" / picture).substr(1, 3), "PNG") << picture;
  }
}

}  // namespace
