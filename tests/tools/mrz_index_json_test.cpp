// index.json beside the prose index: the menus with every entry's kind, target and offset, the
// articles with their offsets and files, and the problems, as JSON that parses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/test_machine.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/issue/issue_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Copies the characters without the closing zero, since the issue stores a length byte and then
// that many text bytes.
std::vector<uint8_t> Text(const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); }

// What node makes of the file: the parts a tool would look for, one a line.
std::string NodeReads(const fs::path& file) {
  std::string script =
      "const j = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
      "for (const m of j.menus) for (const e of m.entries)"
      "  console.log(m.number, m.reachable, e.offset, e.target, e.text ?? '-', e.number ?? '-');"
      "for (const a of j.articles) console.log('article', a.number, a.start, a.end, a.file);"
      "console.log('problems', j.problems.length, j.problems[0].severity);";
  // Node's error output joins the pipe, so JSON that does not parse shows up in the failed
  // comparison.
  std::FILE* pipe = ::popen(("node -e \"" + script + "\" " + file.string() + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(IndexJson, SaysWhatTheProseIndexSaysAsData) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no node";
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 155;
  // An entry takes a length byte, its text, kind and argument; a separator takes one byte. The
  // first entry is 1 + 9 + 2 = 12 bytes, so the separator stands at 12 and the next entry at 13.
  // Menu 7 does not exist.
  content.Menus.push_back({{false, Text("Read \"it\""), 1, 0},
                           {true, {}, 0, 0},
                           {false, Text("Gone"), 0, 7},
                           {false, Text("Close"), 255, 255}});
  // No entry opens this menu, so it is listed as unreachable. Its offsets run on from menu 0: 20 +
  // 8 = 28.
  content.Menus.push_back({{false, Text("Lost"), 1, 1}, {false, Text("Close"), 255, 255}});
  content.Articles.push_back({Text("One"), Text("A\r")});
  content.Articles.push_back({Text("Two"), Text("B\r")});
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", mrz::IssueFileBytes(content));
  std::string error;
  mrz::ExportedIssue issue =
      mrz::ReadForExport(dir.Path() / "ISSUE001.MRZ", *mrz::CodePage::Open(437, error));
  mrz::WriteTextExport(issue, mrz::OpenOutputFolder(dir.Path() / "out"), false);
  EXPECT_EQ(NodeReads(dir.Path() / "out" / "ISSUE001" / "index.json"),
            "0 true 0 article Read \"it\" 0\n"
            "0 true 12 separator - -\n"
            "0 true 13 missing-menu Gone 7\n"
            "0 true 20 close Close -\n"
            "1 false 28 article Lost 1\n"
            "1 false 35 close Close -\n"
            "article 0 43 45 00-one.txt\n"
            "article 1 45 47 01-two.txt\n"
            "problems 2 warning\n");
}

}  // namespace
