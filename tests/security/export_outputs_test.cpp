// The export verbs against output folders that others share: a link, a dangling link, a FIFO or
// a link to a folder planted at any name they write is replaced or refused, never written
// through; two issues never report one output as theirs; odd file names keep every format whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/mrz_run.h"
#include "support/test_machine.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/export/export_batch.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::TempDir;

// The tests read or copy from this folder and write in temporary folders of their own, so they do
// not disturb each other's input.
const fs::path Demo = BuildDir() / "demo";

// Reads the bytes unchanged and follows links. A file that cannot be opened gives an empty text,
// so a comparison with expected words fails instead of throwing.
std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

// Looks at the name itself and not at what it points to, so a dangling link counts as a link too.
bool IsLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

// Uses lstat, so a link would give its own mode. If the call fails the zeroed struct gives 0,
// which cannot pass for the 0600 expected below.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A magazine of one issue, with its font and title picture.
void CopyDemo(const fs::path& to, const std::string& issueName = "ISSUE001.MRZ") {
  // The issue's name can be changed but the names of the font and the picture stay, so a renamed
  // issue still finds both beside it.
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
    // Mode 0600 is set so that a writer which changes the permissions of its output through the
    // link is caught, even if it leaves the words alone.
    fs::permissions(dir.Path() / "victim", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.Path() / "elsewhere");
    const fs::path out = dir.Path() / "out";
    const fs::path at = out / c.planted;
    // Creates just the folder above the planted name: out/ISSUE001 for a file inside the issue's
    // folder, but out alone when ISSUE001 or ISSUE001.html is itself planted.
    fs::create_directories(at.parent_path());
    std::string kind = c.kind;
    if (kind == "link") fs::create_symlink(dir.Path() / "victim", at);
    // The target does not exist. Opening the link for writing would create it, which the check for
    // "created" after the run detects.
    if (kind == "dangling") fs::create_symlink(dir.Path() / "created", at);
    if (kind == "folder-link") fs::create_directory_symlink(dir.Path() / "elsewhere", at);
    if (kind == "fifo") {
      // Opening a FIFO for writing waits until someone reads it, so an export that opened this
      // name in the ordinary way would hang.
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
    }
    std::vector<std::string> args = c.verb;
    // Adds four arguments and then fills two of them by position. For a verb of one word the list
    // has five entries: the magazine goes to index 5 - 3 = 2 and the output folder to the last.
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
      // The status is taken without following links, so a regular file here means that the planted
      // entry itself was replaced.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << what;
    } else {
      // A refusal must leave the planted link where it was and say which name is in the way.
      EXPECT_TRUE(IsLink(at)) << what;
      EXPECT_TRUE(Contains(run.Err, "ISSUE001: is not a folder")) << what << ": " << run.Err;
    }
  }
}

TEST(ExportOutputs, TwoIssuesWithOneOutputNameAreNotBothReportedDone) {
  TempDir dir;
  CopyDemo(dir.Path() / "zine");
  // The two names differ only in the case of the extension, so both issues lead to the output name
  // ISSUE001. This needs a file system that tells upper from lower case.
  fs::copy_file(Demo / "ISSUE002.MRZ", dir.Path() / "zine" / "ISSUE001.mrz");
  MrzRun run = Mrz({"extract", "--all", (dir.Path() / "zine").string(), "-o",
                    (dir.Path() / "out").string(), "--json", "--jobs", "2"});
  // One issue succeeds, but the run as a whole fails. Two jobs are allowed, so the clash must not
  // depend on which worker finishes first.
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
  // The name holds a real terminal command: ESC [2J clears the screen if it is printed raw.
  const std::string control = "ISSUE\x01\x1b[2J.MRZ";
  // The bytes FF and FE occur nowhere in valid UTF-8, so each has to be replaced by U+FFFD,
  // written EF BF BD in the expectations below.
  const std::string invalid = "ISSUE\xff\xfe.MRZ";
  CopyDemo(dir.Path() / "zine", control);
  fs::copy_file(Demo / "ISSUE002.MRZ", dir.Path() / "zine" / invalid);
  for (const char* format : {"html", "epub"}) {
    MrzRun run = Mrz({"extract", "--all", (dir.Path() / "zine").string(), "-o",
                      (dir.Path() / "out").string(), "--format", format, "--json"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // ValidUtf8 changes what is not valid, so output that comes back unchanged was valid as a
    // whole.
    EXPECT_EQ(mrz::ValidUtf8(run.Out), run.Out) << format;
    EXPECT_FALSE(Contains(run.Out, "\x01")) << format;
    EXPECT_TRUE(Contains(run.Out, "ISSUE\\u0001\\u001b[2J")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "ISSUE\xEF\xBF\xBD\xEF\xBF\xBD")) << run.Out;
    EXPECT_FALSE(Contains(run.Err, "\x1b")) << format;
  }
  // The page keeps the raw bytes of the issue's name in its own file name; only text inside the
  // formats is altered. XML cannot hold 01h or 1Bh even escaped, so the title has U+FFFD for both.
  std::string page = Text(dir.Path() / "out" / "ISSUE\x01\x1b[2J.html");
  EXPECT_TRUE(Contains(page, "<title>ISSUE\xEF\xBF\xBD\xEF\xBF\xBD[2J")) << page.substr(0, 400);
  EXPECT_EQ(mrz::ValidUtf8(Text(dir.Path() / "out" / "ISSUE\xff\xfe.html")),
            Text(dir.Path() / "out" / "ISSUE\xff\xfe.html"));
}

TEST(ExportInputs, WhatTheReaderWouldNotTakeIsRefusedNamingTheFileAsGiven) {
  TempDir dir;
  CopyDemo(dir.Path() / "zine");
  const fs::path zine = dir.Path() / "zine";
  // The link made next leads out of the magazine to this file. Its first word must not turn up in
  // an error message, which would show that the content had been read and quoted.
  dir.WriteFile("outside/ISSUE001.MRZ", "secret:x:0:0:the user's own words");
  fs::create_symlink(dir.Path() / "outside" / "ISSUE001.MRZ", zine / "ISSUE005.MRZ");
  // A sparse file that takes no disk space but more than the reader can hold.
  std::ofstream(zine / "ISSUE006.MRZ").close();
  // 1 << 30 is 1073741824 bytes, above the limit of 768 MB, which is 805306368.
  fs::resize_file(zine / "ISSUE006.MRZ", uint64_t(1) << 30);
  // Cut inside an article's title: the reader stops with I/O error 100 on its scratch copy.
  std::string cut = Text(Demo / "ISSUE002.MRZ").substr(0, 100);
  std::ofstream(zine / "ISSUE008.MRZ", std::ios::binary) << cut;
  // The name has 5 + 241 + 4 = 250 bytes and its page, ending in .html, has 251. With the usual
  // limit of 255 bytes, a temporary name made by adding more than four bytes to the page's would
  // not fit.
  const std::string longName = "ISSUE" + std::string(241, 'n') + ".MRZ";
  fs::copy_file(Demo / "ISSUE003.MRZ", zine / longName);
  const std::string out = (dir.Path() / "out").string();
  // The cases run in order into one output folder, so later ones meet what earlier ones wrote.
  // Code pages are taken as decimal digits: 037 passes, while 0x1b5 is refused although it is 437
  // in hexadecimal.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string wanted;    // in stderr
    std::string unwanted;  // never in stderr
  } cases[] = {
      {{"extract", "--all", zine.string(), "-o", out},
       1,
       "ISSUE006.MRZ: 1073741824 bytes; an issue datafile may have at most 768 MB",
       "secret"},
      {{"render", (zine / "ISSUE006.MRZ").string(), "-o", out},
       1,
       "ISSUE006.MRZ: 1073741824 bytes; an issue datafile may have at most 768 MB",
       ""},
      {{"extract", (zine / "ISSUE008.MRZ").string(), "-o", out},
       1,
       (zine / "ISSUE008.MRZ").string() + ": damaged: file offset 100",
       "ISSUE001.MRZ"},
      {{"extract", (zine / longName).string(), "-o", out, "--format", "html"}, 0, "3 articles", ""},
      {{"extract", (zine / "ISSUE001.MRZ").string(), "-o", out, "--codepage", "037"},
       0,
       "6 articles",
       ""},
      {{"extract", (zine / "ISSUE001.MRZ").string(), "-o", out, "--codepage", "0x1b5"},
       1,
       "--codepage 0x1b5: give the code page's number",
       ""},
      {{"render", (zine / "ISSUE001.MRZ").string(), "-o", out, "--font",
        (zine / "marziple.pcx").string()},
       1,
       "marziple.pcx: is a picture, not a FONT.DAT (--font)",
       ""},
      {{"render", (zine / "ISSUE001.MRZ").string(), "-o", out, "--font",
        (zine / "ISSUE001.MRZ").string()},
       1,
       "ISSUE001.MRZ: not a FONT.DAT: glyph 0 lies past the end of the file",
       ""},
      {{"render", (zine / "ISSUE001.MRZ").string(), "-o", out, "--palette",
        (zine / "FONT.DAT").string()},
       1,
       "FONT.DAT: holds no palette (--palette takes a PCX picture",
       ""},
  };
  for (const Case& c : cases) {
    MrzRun run = Mrz(c.args);
    EXPECT_EQ(run.Status, c.status) << c.args[1] << ": " << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.wanted)) << run.Err << "wanted: " << c.wanted;
    if (!c.unwanted.empty()) {
      EXPECT_FALSE(Contains(run.Err, c.unwanted)) << run.Err;
    }
  }
  // The link that leads out of the folder is not an issue of it, as the reader sees it.
  MrzRun all = Mrz({"extract", "--all", zine.string(), "-o", out, "--json"});
  EXPECT_FALSE(Contains(all.Out, "ISSUE005")) << all.Out;
  // This page comes from the earlier case with the html format; the run over the whole folder just
  // above uses the default format.
  EXPECT_TRUE(fs::exists(dir.Path() / "out" / ("ISSUE" + std::string(241, 'n') + ".html")));
}

TEST(ExportBatch, AWorkerThatNeverFinishesIsStoppedAtTheTimeLimitAndTheOthersGoOn) {
  mrz::BatchOptions options;
  options.Verb = "extract";
  options.Jobs = 2;
  options.TimeLimit = 1;
  options.Output = "out";
  auto job = [](const fs::path& issue) {
    // SIGSTOP halts a whole process, so the job must run in a process apart from the test's. A
    // stopped process does not act on SIGTERM until it is continued; SIGKILL ends it at once.
    if (issue.filename() == "ISSUE001.MRZ") ::raise(SIGSTOP);  // a worker someone stopped
    mrz::IssueOutcome outcome;
    outcome.Articles = 1;
    return outcome;
  };
  testing::internal::CaptureStderr();
  // The paths need not exist, because this job looks at the name only. The second issue has to
  // finish although the first one's worker never does.
  int status = mrz::RunAll({"zine/ISSUE001.MRZ", "zine/ISSUE002.MRZ"}, job, options);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(Contains(err, "zine/ISSUE001.MRZ: stopped: not done after 1 s (--time-limit)"))
      << err;
  EXPECT_TRUE(Contains(err, "2 issues, 1 done, 1 failed")) << err;
}

TEST(ExportBatch, IssuesThatWouldTakeMoreMemoryThanTheBudgetAreWorkedOnOneAtATime) {
  TempDir dir;
  mrz::BatchOptions options;
  options.Verb = "extract";
  options.Jobs = 4;
  // An issue above the budget must still be worked on, alone; holding it back until it fits would
  // mean waiting for ever.
  options.MemoryBudget = 1;  // less than any issue is expected to take
  const fs::path running = dir.Path() / "running";
  const fs::path overlapped = dir.Path() / "overlapped";
  auto job = [&](const fs::path&) {
    // Each worker holds the one marker while it works; a second one at the same time says so.
    int fd = ::open(running.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    // O_EXCL makes the creation fail if the marker exists, so the test and the claim are one step.
    // The overlap is noted as a file because a variable set in a worker process would not be seen
    // here.
    if (fd < 0) std::ofstream(overlapped).close();
    // Holds the marker long enough for a worker started at the same time to run into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Only the worker that made the marker removes it; otherwise a second one would delete the
    // first one's marker and hide a later overlap.
    if (fd >= 0) {
      ::close(fd);
      ::unlink(running.c_str());
    }
    return mrz::IssueOutcome{};
  };
  testing::internal::CaptureStderr();
  int status = mrz::RunAll({"a/ISSUE001.MRZ", "a/ISSUE002.MRZ", "a/ISSUE003.MRZ"}, job, options);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << err;
  EXPECT_FALSE(fs::exists(overlapped));
}

TEST(SafeText, NamesAreMadeSafeForJsonXmlAndTheTerminal) {
  // Bad UTF-8 is replaced byte by byte, so the three bytes of a lone surrogate give three U+FFFD.
  // U+009B is valid in JSON and XML but escaped for the terminal, which may obey it; U+FFFE is
  // replaced in XML alone. Some literals are split because a hex escape would otherwise take the
  // letter or digit after it as another digit.
  struct Case {
    std::string raw, json, xml, terminal;
  } cases[] = {
      {"plain é", "\"plain é\"", "plain é", "plain é"},
      {"a\x01"
       "b\x1b[2J",
       "\"a\\u0001b\\u001b[2J\"",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD[2J",
       "a\\x01b\\x1B[2J"},
      {"\xff\xfe", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\xFF\\xFE"},
      // An overlong slash, a lone surrogate, a C1 control, DEL.
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\xC0\\xAF"},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\\xED\\xA0\\x80"},
      {"\xC2\x9B"
       "1m",
       "\"\xC2\x9B"
       "1m\"",
       "\xC2\x9B"
       "1m",
       "\\xC2\\x9B1m"},
      {"q\"\\\x7f", "\"q\\\"\\\\\\u007f\"", "q\"\\\x7f", "q\"\\\\x7F"},
      {"\xEF\xBF\xBE", "\"\xEF\xBF\xBE\"", "\xEF\xBF\xBD", "\xEF\xBF\xBE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mrz::JsonQuoted(c.raw), c.json) << c.raw;
    // XmlCharacters only replaces what XML cannot hold: the quote in one of the cases comes back
    // as it is, so escaping markup is a separate step.
    EXPECT_EQ(mrz::XmlCharacters(c.raw), c.xml) << c.raw;
    EXPECT_EQ(mrz::Printable(c.raw), c.terminal) << c.raw;
  }
}

}  // namespace
