// Reading the little-endian fields of a file or an image, strictly inside its bytes: every read
// checks the end once, here, and past the end reads nothing and returns false, so a damaged
// file turns into a refusal instead of a read outside the buffer. The byte order itself lives
// in the four functions below; they serve the places that have already made sure the bytes
// are there (a fixed header array, a block checked for its size, the emulated memory's own
// checked access), and the reader reads through them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

inline uint16_t ReadU16LE(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

inline uint32_t ReadU32LE(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline void WriteU16LE(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

inline void WriteU32LE(uint8_t* at, uint32_t value) {
  WriteU16LE(at, uint16_t(value));
  WriteU16LE(at + 2, uint16_t(value >> 16));
}

class ByteReader {
 public:
  // A position past the end is the end: nothing is left to read.
  explicit ByteReader(std::span<const uint8_t> bytes, size_t position = 0)
      : bytes_(bytes), position_(position < bytes.size() ? position : bytes.size()) {}

  bool ReadByte(uint8_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(1, at)) return false;
    value = at[0];
    return true;
  }
  bool ReadU16LE(uint16_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(2, at)) return false;
    value = platform::ReadU16LE(at);
    return true;
  }
  bool ReadU32LE(uint32_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(4, at)) return false;
    value = platform::ReadU32LE(at);
    return true;
  }
  // COUNT bytes in place: AT points at them.
  bool Take(size_t count, const uint8_t*& at) {
    if (Left() < count) return false;
    at = bytes_.data() + position_;
    position_ += count;
    return true;
  }
  bool Skip(size_t count) {
    const uint8_t* at = nullptr;
    return Take(count, at);
  }
  size_t Left() const { return bytes_.size() - position_; }
  size_t Position() const { return position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_;
};

}  // namespace platform
