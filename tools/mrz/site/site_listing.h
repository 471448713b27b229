#pragma once
// magazine.json: what a published magazine folder holds, for the web page to fetch. One object
// with "files", an array of {"name", "size"} for every file published (the listing itself left
// out), in name order; extraJson ("\"paths\": {...}") follows it as the object's next member.
#include <cstdint>
#include <string>
#include <vector>

namespace mrz {

struct ListedFile {
  std::string Name;
  uint64_t Size = 0;
};

std::vector<uint8_t> MagazineListing(std::vector<ListedFile> files,
                                     const std::string& extraJson = "");

}  // namespace mrz
