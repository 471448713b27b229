/*
 * Builds the listing's JSON text in memory: the folder's entries are collected, sorted and written
 * out one object a line, with names quoted by JsonString.
 */
#include "tools/mrz/site_listing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/mrz/input_error.h"

namespace mrz {
namespace {

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

}  // namespace

std::vector<uint8_t> MagazineListing(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // An earlier listing is skipped, or making it again would list itself.
    if (entry.path().filename() == "magazine.json") continue;
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) entries.push_back(entry);
  }
  if (error) throw InputError(folder.string() + ": cannot be listed: " + error.message());
  // Directory order is unspecified; sorting makes the same folder give the same bytes.
  std::sort(entries.begin(), entries.end());
  std::string json = "{\"files\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    json += i == 0 ? "\n  " : ",\n  ";
    json += "{\"name\": " + JsonString(entries[i].path().filename().string()) +
            ", \"size\": " + std::to_string(entries[i].file_size(error)) + "}";
  }
  json += "\n]}\n";
  return std::vector<uint8_t>(json.begin(), json.end());
}

}  // namespace mrz
