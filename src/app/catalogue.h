#pragma once
// The issue catalogue: which of the issues 1 to 999 are present, the ordered list built from it,
// and the small directory searches the rest of the program uses to test for files.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

class Magazine;

inline constexpr const char* IndexFileName = "MRZ.IDX";

bool FileExists(std::string_view name);
uint32_t FileSizeOf(std::string_view name);

// The runtime's integer parse: leading blanks, an optional sign, decimal digits or "$" and
// hexadecimal digits, nothing left over. Empty when the text does not parse.
std::optional<int32_t> ParseInteger(std::string_view text);

// The issue number an entry name found by "ISSUE*.MRZ" stands for, when it is one of 1..999.
std::optional<uint16_t> IssueNumberOf(std::string_view entryName);

// The issue number a DOS name stands for when the catalogue takes it for an issue's datafile
// (it matches "ISSUE*.MRZ" and stands for one of 1..999).
std::optional<uint16_t> IssueFileNumber(const std::string& dosName);

// The present issues in ascending order. Ends the program with code 8 when there are none.
std::vector<uint16_t> BuildIssueList(const Magazine& magazine);

}  // namespace app
