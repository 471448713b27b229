// Arbitrary bytes as an issue datafile, loaded with LoadIssue by a fresh Magazine right after
// a good issue (so that every outcome also discards an issue). Ending the program with an I/O
// error is an expected outcome for a file that ends inside its header, tables or titles; a
// protection fault, a sanitizer report or a broken promise of the loader is a finding.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/issue_file.h"
#include "app/magazine.h"
#include "fuzz_pc.h"
#include "sys/huge_memory.h"

namespace {

using fuzz_support::Require;

// One menu with its closing entry and no articles, scrambled from seed 0.
std::vector<uint8_t> GoodIssue() {
  std::vector<uint8_t> file = {'M', 'A', 'R', 'Z', 'I', 'P', 'L', 'E', 'X', 0, 0, 0, 0, 0, 0,
                               0,   0,   0,   0,   0,   10,  0,   20,  0,   1, 0, 0, 0, 0, 0};
  std::vector<uint8_t> body = {4, 'B', 'a', 'c', 'k', 255, 255};
  app::Scramble(body, 0);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

uint32_t SeedOf(const uint8_t* file) {
  return uint32_t(file[16]) | uint32_t(file[17]) << 8 | uint32_t(file[18]) << 16 |
         uint32_t(file[19]) << 24;
}

// Everything the menus and the viewer rely on after a load: the tables hold the counts, and
// the body is one block of BodyLength bytes, the file's last bytes unscrambled.
void RequireLoaded(const app::Magazine& magazine, const uint8_t* data, size_t size) {
  Require(magazine.MenuCount <= app::MenuCapacity);
  Require(magazine.ArticleCount <= app::ArticleCapacity);
  for (int i = 0; i < magazine.ArticleCount; ++i) {
    Require(magazine.ArticleTitle[i][0] <= app::TitleCapacity);
  }
  Require(magazine.BodySel != 0);
  const uint32_t length = magazine.BodyLength();
  Require(length <= size);
  if (length == 0) return;
  std::vector<uint8_t> expected(data + (size - length), data + size);
  app::UnscrambleSerial(expected, SeedOf(data));
  const uint8_t* body = sys::HugeReadable(sys::HugePtr{0, magazine.BodySel}, length);
  Require(std::equal(expected.begin(), expected.end(), body));
}

// A refused file leaves no issue behind, and the header fields of the one before.
void RequireRefused(const app::Magazine& magazine) {
  Require(magazine.BodySel == 0);
  Require(magazine.MenuCount == 1 && magazine.ArticleCount == 0);
  Require(magazine.MenuLeft == 10 && magazine.MenuTop == 20);
  for (uint32_t offset : magazine.ArticleOffset) Require(offset == 0);
  for (uint32_t offset : magazine.MenuOffset) Require(offset == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzPc pc;
  static const std::vector<uint8_t> good = GoodIssue();
  fuzz_support::WriteFile("ISSUE001.MRZ", good.data(), good.size());
  fuzz_support::WriteFile("ISSUE002.MRZ", data, size);
  auto magazine = std::make_unique<app::Magazine>();
  try {
    Require(magazine->LoadIssue("ISSUE001.MRZ"));
    if (magazine->LoadIssue("ISSUE002.MRZ")) {
      RequireLoaded(*magazine, data, size);
    } else {
      RequireRefused(*magazine);
    }
  } catch (const platform::ProgramExit& exit) {
    Require(exit.Status == 100);  // only a file that ends too soon stops the program
    pc.CloseFileLeftOpen("ISSUE002.MRZ");
  }
  magazine.reset();
  Require(pc.Machine().Mem().BlocksInUse() == 0);  // the body went with the Magazine
  pc.InputDone();
  return 0;
}
