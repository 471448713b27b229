#pragma once
// The toolkit's outputs, all written through the one writer (platform/file_writer.h): each file
// appears complete or not at all. An output file named on the command line may be a link or a
// device (`-o /dev/null` checks a manifest); below an output folder named on the command line
// nothing is followed, so that a link planted there is replaced, never written through.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/file_writer.h"

namespace mrz {

// The file the user named. Throws InputError naming the file when it cannot be written.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The same, reporting a failure as false with the message in ERROR.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error);

// The output folder the user named, made when missing. Throws InputError.
platform::WriteFolder OpenOutputFolder(const std::filesystem::path& path);
// A folder below it, made when missing; a link or a file in the way is refused. Throws.
platform::WriteFolder OpenOutputBelow(const platform::WriteFolder& folder,
                                      const std::filesystem::path& relative);
// A file in an output folder. Throws InputError naming the file.
void WriteOutput(const platform::WriteFolder& folder, const std::string& name,
                 std::span<const uint8_t> bytes);
void WriteOutput(const platform::WriteFolder& folder, const std::string& name,
                 const std::string& text);

}  // namespace mrz
