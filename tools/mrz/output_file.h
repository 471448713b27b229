#pragma once
// The toolkit's output files appear complete or not at all: a regular file (or a new one) is
// written to a hidden temporary file in the same folder, synced, and renamed over the target.
// An output that exists and is something else is never replaced: a device or FIFO (say
// /dev/null, to check a manifest) is written through, a link is followed to its file, which
// is then replaced in its own folder, and a folder or a dangling link is refused.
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
