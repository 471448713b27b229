// Arbitrary bytes through the toolkit's issue reader (what `mrz info` reports), which must
// never crash, read outside the bytes or end the program. Its verdict is then held against the
// reader's own loader on the same bytes: a file it calls loadable must load with the same
// tables, titles and body; one it finds truncated must stop the loader with I/O error 100; any
// other it refuses, the loader must refuse too.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "app/magazine.h"
#include "fuzz_pc.h"
#include "sys/huge_memory.h"
#include "tools/mrz/issue/issue_reader.h"

namespace {

using fuzz_support::Require;

void RequireConsistent(const mrz::IssueReport& report) {
  Require(report.Loadable != report.HasErrors());
  for (const mrz::IssueFinding& finding : report.Findings) Require(!finding.Where.empty());
  for (const mrz::IssueMenu& menu : report.Menus) {
    for (const mrz::IssueEntry& entry : menu.Entries) {
      Require(entry.BodyOffset < report.BodyLength);
    }
  }
}

void RequireSameIssue(const mrz::IssueReport& report, const app::Magazine& magazine) {
  Require(magazine.MenuCount == report.MenuCount && magazine.ArticleCount == report.ArticleCount);
  Require(magazine.MenuLeft == report.MenuLeft && magazine.MenuTop == report.MenuTop);
  Require(magazine.BodyLength() == report.BodyLength);
  for (size_t k = 0; k < report.MenuOffsets.size(); ++k) {
    Require(magazine.MenuOffset[k] == report.MenuOffsets[k]);
  }
  for (size_t i = 0; i < report.Articles.size(); ++i) {
    Require(magazine.ArticleOffset[i] == report.ArticleOffsets[i]);
    const std::vector<uint8_t>& title = report.Articles[i].Title;
    Require(magazine.ArticleTitle[i][0] == title.size());
    Require(std::equal(title.begin(), title.end(), &magazine.ArticleTitle[i][1]));
  }
  if (report.BodyLength == 0) return;
  const uint8_t* body = sys::HugeReadable(sys::HugePtr{0, magazine.BodySel}, report.BodyLength);
  Require(std::equal(report.Body.begin(), report.Body.end(), body));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzPc pc;
  mrz::IssueReport report = mrz::ReadIssue(std::span<const uint8_t>(data, size));
  RequireConsistent(report);

  fuzz_support::WriteFile("ISSUE001.MRZ", data, size);
  auto magazine = std::make_unique<app::Magazine>();
  bool loaded = false;
  bool stopped = false;
  try {
    loaded = magazine->LoadIssue("ISSUE001.MRZ");
  } catch (const platform::ProgramExit&) {
    stopped = true;
    pc.CloseFileLeftOpen("ISSUE001.MRZ");
  }
  Require(loaded == report.Loadable);
  Require(stopped == report.Truncated);
  if (loaded) RequireSameIssue(report, *magazine);
  pc.InputDone();
  return 0;
}
