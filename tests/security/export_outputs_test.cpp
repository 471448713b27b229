// The export verbs against output folders that others share: a link, a dangling link, a FIFO or
// a link to a folder planted at any name they write is replaced or refused, never written
// through; two issues never report one output as theirs; odd file names keep every format whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/mrz_run.h"
#include "support/test_machine.h"
#include "tools/mrz/safe_text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::TempDir;

const fs::path Demo = BuildDir() / "demo";

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

bool IsLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A magazine of one issue, with its font and title picture.
void CopyDemo(const fs::path& to, const std::string& issueName = "ISSUE001.MRZ") {
  fs::create_directories(to);
  fs::copy_file(Demo / "ISSUE001.MRZ", to / issueName);
  fs::copy_file(Demo / "FONT.DAT", to / "FONT.DAT");
  fs::copy_file(Demo / "marziple.pcx", to / "marziple.pcx");
}

TEST(ExportOutputs, ALinkPlantedInTheOutputFolderIsReplacedOrRefusedNeverWrittenThrough) {
  struct Case {
    std::vector<std::string> verb;
    std::string planted;  // below the output folder
    const char* kind;     // link, dangling, fifo, folder-link
    int status;
  } cases[] = {
      {{"extract"}, "ISSUE001/index.txt", "link", 0},
      {{"extract"}, "ISSUE001/issue.toml", "dangling", 0},
      {{"extract"}, "ISSUE001/index.txt", "fifo", 0},
      {{"extract", "--format", "markdown"}, "ISSUE001/index.md", "link", 0},
      {{"extract", "--format", "html"}, "ISSUE001.html", "link", 0},
      {{"extract", "--format", "html"}, "ISSUE001.html", "dangling", 0},
      {{"extract", "--format", "epub"}, "ISSUE001.epub", "link", 0},
      {{"render"}, "ISSUE001/article-00-page-001.png", "link", 0},
      {{"render"}, "ISSUE001/menu-00.png", "fifo", 0},
      {{"extract"}, "ISSUE001", "folder-link", 1},
      {{"render"}, "ISSUE001", "folder-link", 1},
      {{"render"}, "ISSUE001", "link", 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopyDemo(dir.Path() / "zine");
    dir.WriteFile("victim", "the user's own words");
    fs::permissions(dir.Path() / "victim", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.Path() / "elsewhere");
    const fs::path out = dir.Path() / "out";
    const fs::path at = out / c.planted;
    fs::create_directories(at.parent_path());
    std::string kind = c.kind;
    if (kind == "link") fs::create_symlink(dir.Path() / "victim", at);
    if (kind == "dangling") fs::create_symlink(dir.Path() / "created", at);
    if (kind == "folder-link") fs::create_directory_symlink(dir.Path() / "elsewhere", at);
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
    }
    std::vector<std::string> args = c.verb;
    for (const char* more : {"--all", "", "-o", ""}) args.emplace_back(more);
    args[args.size() - 3] = (dir.Path() / "zine").string();
    args.back() = out.string();
    MrzRun run = Mrz(args);
    const std::string what = c.verb[0] + " " + c.planted + " " + kind;
    EXPECT_EQ(run.Status, c.status) << what << ": " << run.Err;
    EXPECT_EQ(Text(dir.Path() / "victim"), "the user's own words") << what;
    EXPECT_EQ(ModeOf(dir.Path() / "victim"), 0600u) << what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "created"))) << what;
    EXPECT_TRUE(fs::is_empty(dir.Path() / "elsewhere")) << what;
    if (c.status == 0) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << what;
    } else {
      EXPECT_TRUE(IsLink(at)) << what;
      EXPECT_TRUE(Contains(run.Err, "ISSUE001: is not a folder")) << what << ": " << run.Err;
    }
  }
}

TEST(ExportOutputs, TwoIssuesWithOneOutputNameAreNotBothReportedDone) {
  TempDir dir;
  CopyDemo(dir.Path() / "zine");
  fs::copy_file(Demo / "ISSUE002.MRZ", dir.Path() / "zine" / "ISSUE001.mrz");
  MrzRun run = Mrz({"extract", "--all", (dir.Path() / "zine").string(), "-o",
                    (dir.Path() / "out").string(), "--json", "--jobs", "2"});
  EXPECT_EQ(run.Status, 1) << run.Err;
  const std::string first = (dir.Path() / "zine" / "ISSUE001.MRZ").string();
  const std::string second = (dir.Path() / "zine" / "ISSUE001.mrz").string();
  EXPECT_TRUE(Contains(run.Err, second + ": not written: its outputs (ISSUE001 in " +
                                    (dir.Path() / "out").string() + ") would replace those of " +
                                    first))
      << run.Err;
  // The one done names what it wrote.
  EXPECT_TRUE(Contains(run.Out, "\"file\":\"" + first + "\",\"ok\":true")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"outputs\":[\"" + (dir.Path() / "out" / "ISSUE001").string()))
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\"file\":\"" + second + "\",\"ok\":false")) << run.Out;
}

TEST(ExportOutputs, OddFileNamesLeaveTheJsonLinesTheMarkupAndTheTerminalWhole) {
  TempDir dir;
  const std::string control = "ISSUE\x01\x1b[2J.MRZ";
  const std::string invalid = "ISSUE\xff\xfe.MRZ";
  CopyDemo(dir.Path() / "zine", control);
  fs::copy_file(Demo / "ISSUE002.MRZ", dir.Path() / "zine" / invalid);
  for (const char* format : {"html", "epub"}) {
    MrzRun run = Mrz({"extract", "--all", (dir.Path() / "zine").string(), "-o",
                      (dir.Path() / "out").string(), "--format", format, "--json"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(mrz::ValidUtf8(run.Out), run.Out) << format;
    EXPECT_FALSE(Contains(run.Out, "\x01")) << format;
    EXPECT_TRUE(Contains(run.Out, "ISSUE\\u0001\\u001b[2J")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "ISSUE\xEF\xBF\xBD\xEF\xBF\xBD")) << run.Out;
    EXPECT_FALSE(Contains(run.Err, "\x1b")) << format;
  }
  std::string page = Text(dir.Path() / "out" / "ISSUE\x01\x1b[2J.html");
  EXPECT_TRUE(Contains(page, "<title>ISSUE\xEF\xBF\xBD\xEF\xBF\xBD[2J")) << page.substr(0, 400);
  EXPECT_EQ(mrz::ValidUtf8(Text(dir.Path() / "out" / "ISSUE\xff\xfe.html")),
            Text(dir.Path() / "out" / "ISSUE\xff\xfe.html"));
}

TEST(SafeText, NamesAreMadeSafeForJsonXmlAndTheTerminal) {
  struct Case {
    std::string raw, json, xml, terminal;
  } cases[] = {
      {"plain é", "\"plain é\"", "plain é", "plain é"},
      {"a\x01" "b\x1b[2J", "\"a\\u0001b\\u001b[2J\"", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD[2J",
       "a\\x01b\\x1b[2J"},
      {"\xff\xfe", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\xff\\xfe"},
      // An overlong slash, a lone surrogate, a C1 control, DEL.
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\xc0\\xaf"},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\\xed\\xa0\\x80"},
      {"\xC2\x9B" "1m", "\"\xC2\x9B" "1m\"", "\xC2\x9B" "1m", "\\xc2\\x9b1m"},
      {"q\"\\\x7f", "\"q\\\"\\\\\\u007f\"", "q\"\\\x7f", "q\"\\\\x7f"},
      {"\xEF\xBF\xBE", "\"\xEF\xBF\xBE\"", "\xEF\xBF\xBD", "\xEF\xBF\xBE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mrz::JsonQuoted(c.raw), c.json) << c.raw;
    EXPECT_EQ(mrz::XmlCharacters(c.raw), c.xml) << c.raw;
    EXPECT_EQ(mrz::Printable(c.raw), c.terminal) << c.raw;
  }
}

}  // namespace
