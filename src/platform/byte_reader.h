// Reading the little-endian fields of a file or an image, strictly inside its bytes: every read
// checks the end once, here, and past the end reads nothing and returns false, so a damaged
// file turns into a refusal instead of a read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes, size_t position = 0)
      : bytes_(bytes), position_(position) {}

  bool ReadByte(uint8_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(1, at)) return false;
    value = at[0];
    return true;
  }
  bool ReadU16LE(uint16_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(2, at)) return false;
    value = uint16_t(at[0] | at[1] << 8);
    return true;
  }
  bool ReadU32LE(uint32_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(4, at)) return false;
    value = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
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
  size_t Left() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_;
};

}  // namespace platform
