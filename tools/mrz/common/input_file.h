#pragma once
// The toolkit's input files: read whole, but only when they are regular files (a FIFO or a
// device would block or never end) and no larger than what they may hold.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mrz {

// What the reader can hold: an issue's body lives in one block of its memory (1 GB, with
// room left for the screens and pictures), so no issue and no article is larger than this.
inline constexpr uint64_t IssueSizeLimit = uint64_t(768) << 20;
// A manifest lists at most 99 articles and 28 menus: a few kilobytes.
inline constexpr uint64_t ManifestSizeLimit = uint64_t(1) << 20;

// A file read whole, or what is wrong with it (without its name): Opened is false when it
// could not be opened at all.
struct InputRead {
  std::vector<uint8_t> Bytes;
  std::string Problem;
  bool Opened = false;
};
InputRead TryReadInputFile(const std::filesystem::path& path, uint64_t limit,
                           const std::string& what);

// The file's bytes. Throws InputError naming the file when it is not a regular file, is
// larger than `limit` bytes (`what` names what it was read as) or cannot be read.
std::vector<uint8_t> ReadInputFile(const std::filesystem::path& path, uint64_t limit,
                                   const std::string& what);

// The same, as text.
std::string ReadInputText(const std::filesystem::path& path, uint64_t limit,
                          const std::string& what);

// For inputs read by a library that opens them itself: what is wrong with a path that exists
// but is not a regular file (it would block or never end), naming it; "" otherwise.
std::string NotRegularFile(const std::filesystem::path& path, const std::string& what);

// The size as people read it: "768 MB", "1 MB", "3 bytes".
std::string SizeText(uint64_t bytes);

}  // namespace mrz
