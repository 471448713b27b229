/*
 * Runs host::ParseCommandLine on short word lists and checks how it divides them between the
 * host's own options and the parameters left for the program. Parse builds the argument array; the
 * result either carries an exit status in ExitNow or is ready to use through Options, so the tests
 * look at ExitNow before they rely on the rest. Some options need a path that exists, which is why
 * two tests fill a TempDir first. What help, version and usage errors print is caught from the
 * standard streams.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/program.h"
#include "support/test_machine.h"

namespace {

// The pointers in argv lead into words, which is taken by value and lives until the call returns.
// The program's name goes in before the pointers are taken, since inserting it later would move
// the strings. With no words, argc is 1.
host::ParsedCommandLine Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "marziplex");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return host::ParseCommandLine(int(argv.size()), argv.data());
}

TEST(CommandLine, HostOptionsNeverReachTheProgramsParameters) {
  testing_support::TempDir dir;
  host::ParsedCommandLine parsed =
      Parse({"--headless", "-C", dir.Path().string(), "--keys", "Enter Esc", "--card", "vbe12",
             "$105", "--scale", "3", "extra"});
  ASSERT_FALSE(parsed.ExitNow);
  const host::ReaderOptions& options = parsed.Options;
  EXPECT_TRUE(options.Headless);
  EXPECT_EQ(options.Directory, dir.Path());
  EXPECT_EQ(options.Keys, "Enter Esc");
  EXPECT_EQ(options.Card, "vbe12");
  EXPECT_EQ(options.Scale, 3);
  EXPECT_EQ(options.Parameters, (std::vector<std::string>{"$105", "extra"}));

  // After "--" everything is the program's, even what looks like a host option.
  parsed = Parse({"--fullscreen", "--", "$103", "--headless", "-C"});
  ASSERT_FALSE(parsed.ExitNow);
  EXPECT_FALSE(parsed.Options.Headless);
  EXPECT_TRUE(parsed.Options.Fullscreen);
  EXPECT_EQ(parsed.Options.Parameters, (std::vector<std::string>{"$103", "--headless", "-C"}));

  // The preview's manifest is the host's; the mode after it is still the program's.
  dir.WriteFile("issue.toml", "");
  // The manifest is written first because a --watch path that does not exist is a usage error;
  // that the file is empty does not matter here.
  parsed = Parse({"--watch", (dir.Path() / "issue.toml").string(), "$103"});
  ASSERT_FALSE(parsed.ExitNow);
  EXPECT_EQ(parsed.Options.Watch, dir.Path() / "issue.toml");
  EXPECT_EQ(parsed.Options.Parameters, (std::vector<std::string>{"$103"}));

  parsed = Parse({});
  ASSERT_FALSE(parsed.ExitNow);
  EXPECT_EQ(parsed.Options.Card, "vbe2");
  EXPECT_EQ(parsed.Options.Directory, ".");
  EXPECT_TRUE(parsed.Options.Parameters.empty());
}

// As a file manager opens a file: one argument that names an existing folder or file is the
// magazine; anything else stays the program's mode.
TEST(CommandLine, ASinglePathArgumentIsTheMagazine) {
  testing_support::TempDir dir;
  dir.WriteFile("demo.zip", "PK");
  struct Case {
    std::vector<std::string> words;
    std::string directory;
    std::vector<std::string> parameters;
  };
  const std::string zip = (dir.Path() / "demo.zip").string();
  // A path becomes the magazine only when it is the single argument: a second word or an explicit
  // -C leaves it among the parameters. "." is the default folder.
  const Case cases[] = {
      {{zip}, zip, {}},
      {{dir.Path().string()}, dir.Path().string(), {}},
      {{"$103"}, ".", {"$103"}},
      {{zip, "$103"}, ".", {zip, "$103"}},
      {{"-C", dir.Path().string(), zip}, dir.Path().string(), {zip}},
      {{"--demo", zip}, zip, {}},  // the desktop entry's --demo %f with a file
  };
  for (const Case& c : cases) {
    host::ParsedCommandLine parsed = Parse(c.words);
    ASSERT_FALSE(parsed.ExitNow) << c.words[0];
    EXPECT_EQ(parsed.Options.Directory, c.directory) << c.words[0];
    EXPECT_EQ(parsed.Options.Parameters, c.parameters) << c.words[0];
    // This holds for the --demo row too: a file named beside the option wins over the demo.
    EXPECT_FALSE(parsed.Options.Demo) << c.words[0];
  }
}

TEST(CommandLine, UsageErrorsEndWithTheirOwnStatus) {
  const std::vector<std::vector<std::string>> bad = {
      {"--card", "vga"},
      {"--scale", "0"},
      {"--scale", "x"},
      {"-C", "/no/such/folder"},
      {"--keys", "Enter"},  // a key script needs --headless
      {"--headless", "--keys", "Esc", "--keys-file", "/etc/hostname"},
      {"--keys-file", "/no/such/file", "--headless"},
      {"--no-such-option"},
      {"--watch", "/no/such/issue.toml"},
      {"--watch", "/etc/hostname", "--headless"},  // the preview is the window's
      {"--watch", "/etc/hostname", "-C", "/tmp"},  // its magazine is the manifest's
  };
  for (const auto& words : bad) {
    // gtest allows one capture of a stream at a time, so the capture ends before the ASSERT, which
    // could leave the test early.
    testing::internal::CaptureStderr();
    host::ParsedCommandLine parsed = Parse(words);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(parsed.ExitNow) << words[0];
    EXPECT_EQ(*parsed.ExitNow, host::UsageError) << words[0];
    EXPECT_FALSE(err.empty()) << words[0];
  }
}

TEST(CommandLine, HelpRemindsToQuoteTheModeAndVersionNamesTheProgram) {
  testing::internal::CaptureStdout();
  host::ParsedCommandLine help = Parse({"--help"});
  std::string text = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(help.ExitNow);
  EXPECT_EQ(*help.ExitNow, 0);
  // Unquoted, a shell would expand $1 and append 03, so the program would get just 03 when $1 is
  // empty.
  EXPECT_NE(text.find("'$103'"), std::string::npos) << text;
  // The usage line comes first, and no line is wider than a terminal.
  EXPECT_EQ(text.rfind("Usage: marziplex ", 0), 0u) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(text.find("64 for a usage error"), std::string::npos) << text;

  testing::internal::CaptureStdout();
  host::ParsedCommandLine version = Parse({"--version"});
  text = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(version.ExitNow);
  EXPECT_EQ(*version.ExitNow, 0);
  // rfind from position 0 can match only at the start, which makes this a test for a prefix.
  EXPECT_EQ(text.rfind("marziplex ", 0), 0u) << text;
}

}  // namespace
