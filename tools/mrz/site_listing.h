#pragma once
// magazine.json: what a published magazine folder holds, for the web page to fetch. One object
// with "files", an array of {"name", "size"} for every regular file in the folder (the listing
// itself left out), in name order.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace mrz {

std::vector<uint8_t> MagazineListing(const std::filesystem::path& folder);

}  // namespace mrz
