/*
 * Sorts its own copy of the file list by name and writes it as the bytes of one JSON object; the
 * caller's extra member text goes in as given, after a comma, before the closing brace.
 */
#include "tools/mrz/site/site_listing.h"

#include <algorithm>
#include <string>

#include "tools/mrz/common/safe_text.h"

namespace mrz {

std::vector<uint8_t> MagazineListing(std::vector<ListedFile> files, const std::string& extraJson) {
  std::sort(files.begin(), files.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.Name < b.Name; });
  std::string json = "{\"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    json += i == 0 ? "\n  " : ",\n  ";
    json += "{\"name\": " + JsonQuoted(files[i].Name) +
            ", \"size\": " + std::to_string(files[i].Size) + "}";
  }
  json += "\n]";
  if (!extraJson.empty()) json += ",\n" + extraJson;
  json += "}\n";
  return std::vector<uint8_t>(json.begin(), json.end());
}

}  // namespace mrz
