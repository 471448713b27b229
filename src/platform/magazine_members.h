#pragma once
// Files of a magazine that do not lie loose in a folder: the members of an archive, or of a
// folder of archives. The DOS file system shows them beside the files of its own folder, read
// only, and reads a member into memory whole when the program opens it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The largest file the reader can hold: an issue's body lives in one block of its memory.
inline constexpr uint64_t MemberSizeLimit = uint64_t(768) << 20;

struct Member {
  std::string DosName;  // upper case, unique among the members
  uint64_t Size = 0;
};

class MemberSource {
 public:
  MemberSource() = default;
  MemberSource(const MemberSource&) = delete;
  MemberSource& operator=(const MemberSource&) = delete;
  virtual ~MemberSource() = default;

  virtual const std::vector<Member>& Members() const = 0;
  // The bytes of Members()[index], or false with one line that says what is wrong with it.
  virtual bool Read(size_t index, std::vector<uint8_t>& bytes, std::string& problem) const = 0;
};

// 64-bit FNV-1a over what names a source's contents: the name of the index's folder in the
// state folder, not a seal against forgery.
class ContentDigest {
 public:
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001B3ull;
  }
  void Add(const std::string& text) { Add(text.data(), text.size() + 1); }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace platform
