#pragma once
// The toolkit's output files appear complete or not at all: they are written to a hidden
// temporary file in the same folder, synced, and renamed over the target.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace mrz {

// Throws InputError naming the file when it cannot be written.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The same, reporting a failure as false with the message in ERROR.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error);

}  // namespace mrz
