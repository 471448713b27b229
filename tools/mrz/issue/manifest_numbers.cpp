// The issue number a manifest's output name gives, and the seed it stands for.
#include <cctype>

#include "tools/mrz/issue/manifest.h"

namespace mrz {

namespace fs = std::filesystem;

std::optional<uint16_t> IssueNumberOfName(const fs::path& name) {
  std::string file = name.filename().string();
  if (file.size() != 12) return std::nullopt;
  std::string upper = file;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (upper.compare(0, 5, "ISSUE") != 0 || upper.compare(8, 4, ".MRZ") != 0) return std::nullopt;
  int number = 0;
  for (size_t i = 5; i < 8; ++i) {
    if (upper[i] < '0' || upper[i] > '9') return std::nullopt;
    number = number * 10 + (upper[i] - '0');
  }
  if (number < 1) return std::nullopt;
  return uint16_t(number);
}

uint32_t DefaultSeed(uint16_t issue) {
  // The issue number spread over all 32 bits (Knuth's multiplicative hash), so that
  // neighbouring issues get unrelated seeds.
  return uint32_t(0x4D525A00u ^ uint32_t(issue * 2654435761u));
}

}  // namespace mrz
