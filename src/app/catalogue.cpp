#include "app/catalogue.h"

#include <string>

#include "app/magazine.h"
#include "platform/dos.h"
#include "sys/file_services.h"

namespace app {
namespace {

constexpr const char* IndexTempPrefix = "MRZ";
constexpr const char* IssuePattern = "ISSUE*.MRZ";

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// Writes the index through a temporary file renamed over the old one, so that a failed write
// leaves the previous index as it was. The temporary file is new and has a name of its own,
// so readers rescanning at once never share one, and nothing planted under a temporary name
// is written through. The I/O rule still ends the program with the error.
void WriteIndex(const uint8_t* flags) {
  int error = 0;
  {
    sys::IoCheckOff unchecked;
    sys::IoResult();
    sys::File file;
    sys::RewriteUnique(file, IndexTempPrefix);
    sys::BlockWrite(file, flags, IssueSlots);
    sys::Close(file);
    sys::Replace(file.Name, IndexFileName);
    error = sys::IoResult();
    if (error != 0) {
      if (file.IsOpen) sys::Close(file);
      sys::IoResult();
      if (!file.Name.empty()) sys::Erase(file.Name);
      sys::IoResult();
    }
  }
  if (error != 0) sys::IoError(error, IndexFileName);
}

}  // namespace

bool FileExists(std::string_view name) {
  sys::SearchRec search;
  return sys::FindFirst(std::string(name), platform::DosAttr::AnyFile, search) == 0;
}

uint32_t FileSizeOf(std::string_view name) {
  sys::SearchRec search;
  sys::FindFirst(std::string(name), platform::DosAttr::AnyFile, search);
  return search.Size;
}

std::optional<int32_t> ParseInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 0x7FFFFFFF) return std::nullopt;
  }
  return int32_t(negative ? -value : value);
}

std::optional<uint16_t> IssueNumberOf(std::string_view entryName) {
  // The three characters right after "ISSUE" (positions 6 to 8), fewer if the name is shorter.
  std::string_view digits = entryName.size() > 5 ? entryName.substr(5, 3) : std::string_view();
  auto value = ParseInteger(digits);
  if (!value || *value < 1 || *value > IssueSlots) return std::nullopt;
  return uint16_t(*value);
}

std::optional<uint16_t> IssueFileNumber(const std::string& dosName) {
  if (!platform::DosWildcardMatch(IssuePattern, dosName)) return std::nullopt;
  return IssueNumberOf(dosName);
}

void Magazine::MakeIdx() {
  for (uint8_t& flag : IssuePresent) flag = 0;
  bool any = false;
  sys::SearchRec search;
  for (int found = sys::FindFirst(IssuePattern, platform::DosAttr::AnyFile, search); found == 0;
       found = sys::FindNext(search)) {
    if (auto number = IssueFileNumber(search.Name)) {
      IssuePresent[*number - 1] = 1;
      any = true;
    }
  }
  if (!any) {
    Fatal(8, "No Issues detected.  Please download from " + std::string(PublisherAddress));
  }
  WriteIndex(IssuePresent);
}

std::vector<uint16_t> BuildIssueList(const Magazine& magazine) {
  std::vector<uint16_t> list;
  for (int n = 1; n <= IssueSlots; ++n) {
    if (magazine.IssuePresent[n - 1] != 0) list.push_back(uint16_t(n));
  }
  if (list.empty()) {
    Magazine::Fatal(8, "No Issues detected. Please download from " + std::string(PublisherAddress) +
                           "\n\rIf there are issues but Marziplex has not detected them, "
                           "delete MRZ.IDX");
  }
  return list;
}

}  // namespace app
