#pragma once
// Files of a magazine that do not lie loose in a folder: the members of an archive, or of a
// folder of archives. The DOS file system shows them beside the files of its own folder, read
// only, and reads a member into memory whole when the program opens it.
#include <cstdint>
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

}  // namespace platform
