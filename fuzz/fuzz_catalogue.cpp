// Arbitrary bytes as a magazine folder: an index file MRZ.IDX and a set of entries with odd
// names (cases, blanks, signs, "$" digits, long names, bytes beyond ASCII, folders named like
// issues). The reader starts on it (reading the index, or scanning on a first start, until the
// missing font ends it), then MakeIdx scans the folder again and writes the index, and the
// issue list is built from it. Ending the program with code 8 (status 1) (no issue) or with I/O
// error 100 (an index too short) is expected; a fault, a sanitizer report, a flag without an issue
// file behind it or an index that does not hold the flags is a finding.
//
// Input: two bytes of index length (little-endian), the index, then one entry per line; a line
// starting with '/' makes a folder of that name.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/magazine.h"
#include "fuzz_pc.h"

namespace {

namespace fs = std::filesystem;
using fuzz_support::Require;

constexpr size_t MostEntries = 64;

void EmptyFolder() {
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzz_support::Folder())) {
    fs::remove_all(entry.path());
  }
}

// Host names cannot hold '/' or NUL, and have at most 255 bytes.
std::string HostName(std::string line) {
  for (char& c : line) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (line.size() > 255) line.resize(255);
  return line;
}

// The index and the font are the input's own business: the index comes from its first part,
// and the font must stay missing so that the start-up ends before the screen.
bool Reserved(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), ::toupper);
  return name == "MRZ.IDX" || name == "FONT.DAT";
}

void MakeEntries(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t made = 0;
  size_t at = 0;
  while (at <= text.size() && made < MostEntries) {
    size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    bool folder = !line.empty() && line[0] == '/';
    std::string name = HostName(folder ? line.substr(1) : line);
    if (name.empty() || name == "." || name == ".." || Reserved(name)) continue;
    std::error_code error;
    if (folder) {
      fs::create_directory(fuzz_support::Folder() / name, error);
    } else {
      std::ofstream(fuzz_support::Folder() / name, std::ios::binary) << name;
    }
    ++made;
  }
}

std::vector<uint8_t> IndexOnDisk() {
  std::ifstream in(fuzz_support::Folder() / app::IndexFileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every flag set stands for an issue file the folder holds under that number.
void RequireFlagsHaveFiles(const app::Magazine& magazine) {
  std::vector<bool> seen(app::IssueSlots + 1, false);
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzz_support::Folder())) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    if (auto number = app::IssueNumberOf(upper)) seen[*number] = true;
  }
  for (int n = 1; n <= app::IssueSlots; ++n) {
    if (magazine.IssuePresent[n - 1] != 0) Require(seen[size_t(n)]);
  }
}

void StartReader(fuzz_support::FuzzPc& pc, app::Magazine& magazine,
                 const std::vector<uint8_t>& index, bool indexGiven) {
  try {
    magazine.Init();  // ends at the missing font, or earlier
    Require(false);
  } catch (const platform::ProgramExit& exit) {
    if (exit.Status == 100) {
      Require(indexGiven && index.size() < size_t(app::IssueSlots));
      pc.CloseFileLeftOpen(app::IndexFileName);
      return;
    }
    Require(exit.Status == 1);  // Fatal 7 (no font) or 8 (no issue)
  }
  if (indexGiven) {
    Require(index.size() >= size_t(app::IssueSlots));
    Require(
        std::equal(magazine.IssuePresent, magazine.IssuePresent + app::IssueSlots, index.begin()));
  }
}

void Rescan(app::Magazine& magazine) {
  try {
    magazine.MakeIdx();
  } catch (const platform::ProgramExit& exit) {
    Require(exit.Status == 1);  // Fatal 8: no issue in the folder
    Require(std::all_of(magazine.IssuePresent, magazine.IssuePresent + app::IssueSlots,
                        [](uint8_t flag) { return flag == 0; }));
    return;
  }
  RequireFlagsHaveFiles(magazine);
  std::vector<uint8_t> written = IndexOnDisk();
  Require(written.size() == size_t(app::IssueSlots));
  Require(std::equal(written.begin(), written.end(), magazine.IssuePresent));
  std::vector<uint16_t> list = app::BuildIssueList(magazine);
  Require(!list.empty() && std::is_sorted(list.begin(), list.end()));
  for (uint16_t n : list) Require(magazine.IssuePresent[n - 1] != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzPc pc;
  if (size < 2) return 0;
  size_t indexLength = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
  bool indexGiven = indexLength > 0 || (data[0] & 1) != 0;
  std::vector<uint8_t> index(data + 2, data + 2 + indexLength);
  EmptyFolder();
  MakeEntries(data + 2 + indexLength, size - 2 - indexLength);
  if (indexGiven) fuzz_support::WriteFile(app::IndexFileName, index.data(), index.size());
  {
    auto magazine = std::make_unique<app::Magazine>();
    StartReader(pc, *magazine, index, indexGiven);
    Rescan(*magazine);
  }
  pc.InputDone();
  return 0;
}
