#include "host/frame_changes.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// The number of equal bytes at the start of a and b (n when all are equal). Eight at a time
// while they match: most of a changed row's bytes are usually still the same.
size_t EqualPrefix(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  while (i + 8 <= n && std::memcmp(a + i, b + i, 8) == 0) i += 8;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The number of equal bytes at the end of a and b.
size_t EqualSuffix(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  while (i + 8 <= n && std::memcmp(a + n - i - 8, b + n - i - 8, 8) == 0) i += 8;
  while (i < n && a[n - i - 1] == b[n - i - 1]) ++i;
  return i;
}

// Row y of the frame as it is shown: the VRAM bytes the frame names, colour 0 beyond them.
// Straight from the VRAM when it holds the whole row, else put together in spare.
const uint8_t* ShownRow(const platform::FrameView& frame, int y, std::vector<uint8_t>& spare) {
  size_t readable = 0;
  uint64_t rowStart = uint64_t(y) * frame.BytesPerLine;
  if (frame.Vram != nullptr && rowStart < frame.VramSize) {
    readable = size_t(std::min<uint64_t>(frame.VramSize - rowStart, frame.Width));
    if (readable == frame.Width) return frame.Vram + rowStart;
    std::memcpy(spare.data(), frame.Vram + rowStart, readable);
  }
  std::fill(spare.begin() + std::ptrdiff_t(readable), spare.end(), uint8_t(0));
  return spare.data();
}

}  // namespace

FrameRect FrameHistory::Update(const platform::FrameView& frame) {
  std::array<uint8_t, 768> dac{};
  if (frame.Dac != nullptr) std::memcpy(dac.data(), frame.Dac, dac.size());
  const int width = frame.Width, height = frame.Height;
  bool whole = !remembered_ || width != width_ || height != height_ || dac != dac_;
  remembered_ = true;
  width_ = width;
  height_ = height;
  dac_ = dac;
  pixels_.resize(size_t(width) * size_t(height));
  const size_t rowBytes = size_t(width);
  std::vector<uint8_t> spare(rowBytes);
  int left = width, right = 0, top = height, bottom = 0;
  for (int y = 0; y < height; ++y) {
    uint8_t* remembered = pixels_.data() + size_t(y) * rowBytes;
    const uint8_t* row = ShownRow(frame, y, spare);
    if (whole) {
      std::memcpy(remembered, row, rowBytes);
      continue;
    }
    if (std::memcmp(remembered, row, rowBytes) == 0) continue;
    left = std::min(left, int(EqualPrefix(remembered, row, rowBytes)));
    right = std::max(right, width - int(EqualSuffix(remembered, row, rowBytes)));
    top = std::min(top, y);
    bottom = y + 1;
    std::memcpy(remembered, row, rowBytes);
  }
  if (whole) return FrameRect{0, 0, width, height};
  if (top >= bottom) return FrameRect{};
  return FrameRect{left, top, right - left, bottom - top};
}

}  // namespace host
