// mrz pack names every fault of a manifest and its texts in one run, each with its place, up
// to a limit, and without a fault that is only the echo of another; a command line the toolkit
// cannot use ends with a status of its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/mrz_run.h"
#include "support/test_machine.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/issue/manifest.h"

namespace {

using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::TempDir;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PackFaults, EveryCharacterOutsideTheCodePageIsNamedInOneRun) {
  TempDir dir;
  dir.WriteFile("a.txt", "Fine line\nsnow \xE2\x98\x83 and \xE2\x98\x85\n\nstar \xE2\x9C\x93\n");
  dir.WriteFile("issue.toml",
                "left = 40\ntop = 150\n"
                "[[article]]\ntitle = \"Caf\\u00e9 \\u2603\"\nfile = \"a.txt\"\n"
                "[[menu]]\nentries = [{ text = \"Open \\u2764\", article = 0 }]\n");
  const std::string manifest = (dir.Path() / "issue.toml").string();
  const std::string text = (dir.Path() / "a.txt").string();
  MrzRun run = Mrz({"pack", manifest, "-o", (dir.Path() / "ISSUE001.MRZ").string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(Lines(run.Err),
            (std::vector<std::string>{
                "mrz pack: " + manifest +
                    ":4:9: article 0: title, character 6: U+2603 '\xE2\x98\x83' has no code page "
                    "437 byte",
                "mrz pack: " + manifest + ": article 0: " + text +
                    ":2:6: U+2603 '\xE2\x98\x83' has no code page 437 byte",
                "mrz pack: " + manifest + ": article 0: " + text +
                    ":2:12: U+2605 '\xE2\x98\x85' has no code page 437 byte",
                "mrz pack: " + manifest + ": article 0: " + text +
                    ":4:6: U+2713 '\xE2\x9C\x93' has no code page 437 byte",
                "mrz pack: " + manifest +
                    ":7:21: menu 0, entry 0: text, character 6: U+2764 '\xE2\x9D\xA4' has no "
                    "code page 437 byte",
                "mrz pack: 5 errors",
            }));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ISSUE001.MRZ"));
}

TEST(PackFaults, FaultsOfEveryKindAreKeptButNotTheirEchoes) {
  TempDir dir;
  struct Case {
    std::string manifest;
    std::vector<std::string> fragments;  // in this order, one a message
  } cases[] = {
      // A misspelt key, a missing text, a menu that does not exist: all three. Menu 1 is then
      // unreachable only because the refused entry named no menu: not reported.
      {"left = 1\ntop = 1\n[[menu]]\nentries = [\n{ txet = \"x\", about = true },\n"
       "{ text = \"More\", submenu = \"nowhere\" },\n]\n[[menu]]\n",
       {":5:10: menu 0, entry 0: unknown key \"txet\"", ":5:1: menu 0, entry 0: needs text",
        ":6:28: menu 0, entry 1: no menu has the id \"nowhere\""}},
      // A bad top-level value beside a menu nothing leads to.
      {"left = -1\ntop = 1\n[[menu]]\n[[menu]]\n",
       {"left must be a whole number", "menu 1: cannot be reached from menu 0"}},
  };
  for (const Case& c : cases) {
    dir.WriteFile("issue.toml", c.manifest);
    try {
      (void)mrz::ReadManifest(dir.Path() / "issue.toml", "ISSUE001.MRZ");
      ADD_FAILURE() << "accepted:\n" << c.manifest;
    } catch (const mrz::InputError& error) {
      std::vector<std::string> messages = mrz::MessagesOf(error);
      ASSERT_EQ(messages.size(), c.fragments.size()) << error.what();
      for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_NE(messages[i].find(c.fragments[i]), std::string::npos) << messages[i];
      }
    }
  }
}

TEST(PackFaults, AFileFullOfOneMistakeStopsAtTheLimit) {
  TempDir dir;
  std::string tabs;
  for (int line = 0; line < 50; ++line) tabs += "\tindented\n";
  dir.WriteFile("a.txt", tabs);
  dir.WriteFile("issue.toml",
                "left = 1\ntop = 1\n[[article]]\ntitle = \"t\"\nfile = \"a.txt\"\n"
                "[[menu]]\nentries = [{ text = \"e\", article = 0 }]\n");
  MrzRun run = Mrz({"pack", "--check", (dir.Path() / "issue.toml").string()});
  EXPECT_EQ(run.Status, 1);
  std::vector<std::string> lines = Lines(run.Err);
  ASSERT_EQ(lines.size(), mrz::ErrorLimit + 2) << run.Err;
  EXPECT_NE(lines[mrz::ErrorLimit - 1].find("a.txt:20:1: U+0009"), std::string::npos);
  EXPECT_EQ(lines[mrz::ErrorLimit], "mrz pack: stopped after 20 errors");
  EXPECT_EQ(lines.back(), "mrz pack: 21 errors");
}

TEST(MrzCommandLine, UsageErrorsHaveTheirOwnStatusApartFromRefusedInput) {
  TempDir dir;
  dir.WriteFile("art.png", "not a picture");
  const std::string art = (dir.Path() / "art.png").string();
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"pack", "--nope", "x.toml"}, mrz::UsageError},
      {{"pack"}, mrz::UsageError},  // no manifest
      {{"frobnicate"}, mrz::UsageError},
      {{"preview", (dir.Path() / "no-such.toml").string()}, mrz::UsageError},
      {{"pcx", art, "-o", (dir.Path() / "x.pcx").string()}, 1},  // refused input
      {{"pack", "--help"}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Mrz(c.args).Status, c.status) << c.args[0];
}

}  // namespace
