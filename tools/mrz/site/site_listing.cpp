#include "tools/mrz/site/site_listing.h"

#include <algorithm>
#include <cstdio>
#include <string>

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

std::vector<uint8_t> MagazineListing(std::vector<ListedFile> files, const std::string& extraJson) {
  std::sort(files.begin(), files.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.Name < b.Name; });
  std::string json = "{\"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    json += i == 0 ? "\n  " : ",\n  ";
    json += "{\"name\": " + JsonString(files[i].Name) +
            ", \"size\": " + std::to_string(files[i].Size) + "}";
  }
  json += "\n]";
  if (!extraJson.empty()) json += ",\n" + extraJson;
  json += "}\n";
  return std::vector<uint8_t>(json.begin(), json.end());
}

}  // namespace mrz
