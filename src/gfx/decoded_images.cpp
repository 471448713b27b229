/*
 * Turns packed images into rows of pixels and coverage masks, and remembers them by the address of
 * their bytes. A lookup compares the remembered source with the bytes now at that address and
 * decodes afresh when they differ. Decoding walks the runs twice, first to check and measure, then
 * to store.
 */
#include "gfx/decoded_images.h"

#include <algorithm>
#include <cstring>

#include "gfx/packed_image.h"
#include "platform/byte_reader.h"

namespace gfx {
namespace {

bool StillTheSame(const DecodedImage& decoded, const uint8_t* image, uint32_t available) {
  // The size test comes first, so the comparison never reads past available.
  return available >= decoded.Source.size() &&
         std::memcmp(decoded.Source.data(), image, decoded.Source.size()) == 0;
}

// Decodes an intact image that fits the limits; an entry with no words otherwise.
DecodedImage Decode(const uint8_t* image, uint32_t available) {
  DecodedImage decoded;
  uint32_t length = 0;
  uint32_t width = 0;
  auto measure = [&](uint32_t, uint32_t column, const uint8_t*, uint16_t count) {
    width = std::max(width, column + count);
    return true;
  };
  if (!ForEachPackedRun(image, available, measure, &length)) return decoded;
  // Kept before the limit check, so an oversized image is remembered with Words 0 and not measured
  // again while its bytes stay the same.
  decoded.Source.assign(image, image + length);
  decoded.Rows = platform::ReadU16LE(image + PackedHeaderSize) / 2u;
  uint32_t words = (width + 7) / 8;
  if (words > DecodedImages::MaxWords || decoded.Rows > DecodedImages::MaxRows) return decoded;
  // At least 1, since 0 means not decoded: width 9 gives 2 words, an image without runs 1.
  decoded.Words = std::max<uint32_t>(words, 1);
  size_t bytes = size_t(decoded.Rows) * decoded.Words * 8;
  decoded.Pixels.assign(bytes, 0);
  decoded.Masks.assign(bytes, 0);
  decoded.FirstInked = decoded.Rows;
  auto store = [&](uint32_t row, uint32_t column, const uint8_t* pixels, uint16_t count) {
    size_t at = size_t(row) * decoded.Words * 8 + column;
    std::memcpy(&decoded.Pixels[at], pixels, count);
    std::memset(&decoded.Masks[at], 0xFF, count);
    decoded.FirstInked = std::min(decoded.FirstInked, row);
    decoded.InkedEnd = row + 1;
    return true;
  };
  ForEachPackedRun(decoded.Source.data(), length, store);
  return decoded;
}

}  // namespace

const DecodedImage* DecodedImages::Find(const uint8_t* image, uint32_t available) {
  auto found = entries_.find(image);
  if (found == entries_.end() || !StillTheSame(found->second, image, available)) {
    DecodedImage decoded = Decode(image, available);
    if (decoded.Source.empty()) return nullptr;  // damaged: walked, never kept
    if (found == entries_.end()) {
      // Empties the whole table, so a pointer from an earlier Find may not outlive the next call.
      if (entries_.size() >= MaxEntries) entries_.clear();
      found = entries_.emplace(image, DecodedImage{}).first;
    }
    found->second = std::move(decoded);
  }
  return found->second.Words == 0 ? nullptr : &found->second;
}

}  // namespace gfx
