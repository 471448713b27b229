// A magazine's metadata: magazine.toml as mrz meta writes it and every export carries it, and
// the file refused where it would break what it reaches.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_machine.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/magazine_meta.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::FileText;
using testing_support::TempDir;

// The command goes through the shell with standard error folded into standard output, so out
// receives both streams mixed together and replaces whatever the string held. The return value is
// the exit status, or -1 when a signal ended the command.
int Shell(const std::string& command, std::string* out = nullptr) {
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n = 0;
  std::string text;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // Waits for the command and gives a raw wait status, not the exit code, hence the macros below.
  // Reading to the end of the pipe comes first, since closing it early could stop a command that
  // still writes.
  int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> SmallIssue() {
  // Copies the characters without the terminating zero, which would otherwise become part of the
  // title or text.
  auto text = [](const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); };
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 150;
  content.Menus.push_back(
      {mrz::MenuItem{false, text("Read"), 1, 0}, mrz::MenuItem{false, text("Back"), 255, 255}});
  content.Articles.push_back({text("Hello"), text("Text.\r")});
  return mrz::IssueFileBytes(content);
}

TEST(MagazineMeta, WrittenByMetaItReachesEveryFormat) {
  TempDir dir;
  dir.WriteFile("ISSUE003.MRZ", SmallIssue());
  const std::string mrz = (BuildDir() / "tools/mrz/mrz").string();
  const std::string folder = dir.Path().string();
  ASSERT_EQ(Shell(mrz + " meta " + folder +
                  " --title 'Zine & Co' --publisher Crew --language de-AT --date 1995"
                  " --rights 'All rights reserved' --description 'About <things>'"),
            0);
  // A second run on the same folder adds the data of issue 3 alone. It gives no magazine options,
  // so the checks below show whether the earlier values survive.
  ASSERT_EQ(Shell(mrz + " meta " + folder +
                  " --issue 3 --issue-title 'Caf\xC3\xA9' --issue-date "
                  "1995-06-01"),
            0);
  // The optional must be filled before it is dereferenced, so a missing file ends the test here.
  std::optional<mrz::MagazineMeta> meta = mrz::ReadMagazineMeta(dir.Path());
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->Title, "Zine & Co");  // the second run kept what the first wrote
  EXPECT_EQ(meta->Issues.at(3).Title, "Caf\xC3\xA9");

  struct Case {
    const char* format;
    const char* file;
    std::vector<const char*> wanted;
  };
  // Title and date come from the issue, the other values from the magazine. One text is escaped to
  // suit its place: the ampersand of "Zine & Co" becomes &amp; in HTML but stays bare in the
  // quoted Markdown header.
  const Case cases[] = {
      {"epub",
       "",
       {"<dc:title>Caf\xC3\xA9</dc:title>", "<dc:language>de-AT</dc:language>",
        "<dc:date>1995-06-01</dc:date>", "<dc:publisher>Crew</dc:publisher>",
        "<dc:rights>All rights reserved</dc:rights>",
        "<dc:description>About &lt;things&gt;</dc:description>"}},
      {"html",
       "ISSUE003.html",
       {"<html lang=\"de-AT\">", "<title>Caf\xC3\xA9</title>",
        "<meta name=\"dcterms.publisher\" content=\"Crew\">", "<h1>Caf\xC3\xA9</h1>",
        "<p class=\"byline\">Zine &amp; Co &middot; Crew &middot; 1995-06-01</p>"}},
      {"markdown",
       "ISSUE003/index.md",
       {"---\ntitle: \"Caf\xC3\xA9\"\ndate: \"1995-06-01\"\nlang: \"de-AT\"\n"
        "magazine: \"Zine & Co\"\npublisher: \"Crew\"\n"}},
  };
  for (const Case& c : cases) {
    fs::path out = dir.Path() / c.format;
    std::string json;
    ASSERT_EQ(Shell(mrz + " extract " + folder + "/ISSUE003.MRZ -o " + out.string() +
                        " --json --format " + c.format,
                    &json),
              0)
        << json;
    // The fragment spans two neighbouring keys, so it also fixes their order and the lack of
    // spaces between them.
    EXPECT_NE(json.find("\"title\":\"Caf\xC3\xA9\",\"date\":\"1995-06-01\""), std::string::npos)
        << json;
    EXPECT_NE(FileText(out / "bag-info.txt").find("Source-Organization: Crew\n"),
              std::string::npos);
    std::string text = std::strlen(c.file) > 0 ? FileText(out / c.file) : "";
    // An EPUB is a zip archive, so its package document is unpacked to standard output and
    // replaces the empty text. This needs unzip on the path.
    if (std::strcmp(c.format, "epub") == 0) {
      ASSERT_EQ(Shell("unzip -p " + (out / "ISSUE003.epub").string() + " EPUB/package.opf", &text),
                0);
    }
    for (const char* wanted : c.wanted) {
      EXPECT_NE(text.find(wanted), std::string::npos) << c.format << ": " << wanted << "\n" << text;
    }
  }
}

// Positions count from 1. In the first case "language = " takes 11 characters, so the value starts
// at column 12; its double quote would end the lang attribute of the HTML page. A case passes when
// its fragment occurs somewhere in the message.
TEST(MagazineMeta, WhatWouldBreakItsPlaceIsRefusedWithTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"language = 'en\" onload=\"x'\n", "magazine.toml:1:12: the magazine: language must be"},
      {"date = 'April 1996'\n", "magazine.toml:1:8: the magazine: date must be YYYY"},
      {"[[issue]]\nnumber = 2\ndate = '1996-4-1'\n", "issue 2: date must be YYYY"},
      {"[[issue]]\nnumber = 2\n[[issue]]\nnumber = 2\n", "issue 2: is described twice"},
      {"titel = 'x'\n", "unknown key \"titel\""},
  };
  for (const auto& c : cases) {
    try {
      mrz::ParseMagazineMeta(c.text, "magazine.toml");
      // Reached only when the text was accepted. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << c.text;
    } catch (const mrz::InputError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
