#pragma once
// The packed image: a rectangle of pixels in run-length form with colour 0 transparent, as
// PackImage writes it and PutPacked draws it; also the glyph format of the font.
//
//   0  four 16-bit words: the trimmed box (left, top, right, bottom), relative to the rectangle
//   8  R 16-bit row-table entries, entry r the offset of row r's data counted from byte 8
//   .. row data: a run count n, then n runs of (16-bit skip, 16-bit count, count pixels)
//
// Drawing reads only the first row-table entry (2 R) and then the rows in sequence.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_reader.h"
#include "sys/huge_memory.h"

namespace gfx {

inline constexpr uint32_t PackedHeaderSize = 8;
inline constexpr uint32_t MaxPackedRows = 32767;  // 2 R must fit the first 16-bit entry
inline constexpr uint32_t MaxRunsPerRow = 255;    // the run count is one byte
inline constexpr uint32_t MaxRunLength = 65535;   // skips and counts are 16-bit

// The row data of one row of width pixels (its run count and runs), by the run rule. Rows with
// more runs than a row can count keep their picture: the last run the row can hold reaches to
// its last non-zero pixel, carrying the transparent pixels it covers as stored zeros.
uint32_t PackedRowSize(const uint8_t* row, uint32_t width);
void AppendPackedRow(const uint8_t* row, uint32_t width, std::vector<uint8_t>& out);

// The trimmed box of a rectangle, relative to its top-left corner: the smallest box holding
// every non-zero pixel; an empty rectangle gives its own bottom-right corner.
struct TrimmedBox {
  uint32_t Left = 0;
  uint32_t Top = 0;
  uint32_t Right = 0;
  uint32_t Bottom = 0;
};

// Packs width x height pixels held in plain memory (row y at pixels + y * stride), exactly as
// Bitmap::PackImage packs a rectangle of a bitmap; at most MaxPackedRows rows are kept.
std::vector<uint8_t> PackPixels(const uint8_t* pixels, uint32_t width, uint32_t height,
                                std::size_t stride);

// Walks the runs of the packed image held in image[0..available), row by row, calling
// onRun(row, column, pixels, count) for each run, where column counts from the rectangle's left
// edge. onRun returns false to stop. Returns false when the image runs past `available`
// (a damaged image: the walk stops at the damage). After a complete walk, *length (when given)
// is the number of bytes the image occupies.
template <typename OnRun>
bool ForEachPackedRun(const uint8_t* image, uint32_t available, OnRun&& onRun,
                      uint32_t* length = nullptr) {
  const std::span<const uint8_t> bytes(image, available);
  platform::ByteReader table(bytes, PackedHeaderSize);
  uint16_t tableSize = 0;
  if (!table.ReadU16LE(tableSize)) return false;
  uint32_t rows = tableSize / 2u;
  platform::ByteReader in(bytes, PackedHeaderSize + tableSize);
  for (uint32_t row = 0; row < rows; ++row) {
    uint8_t runs = 0;
    if (!in.ReadByte(runs)) return false;
    uint32_t column = 0;
    for (uint32_t run = 0; run < runs; ++run) {
      // The run's skip and count in one read, its pixels in the next.
      const uint8_t* head = nullptr;
      const uint8_t* pixels = nullptr;
      if (!in.Take(4, head)) return false;
      uint16_t count = platform::ReadU16LE(head + 2);
      if (!in.Take(count, pixels)) return false;
      column += platform::ReadU16LE(head);
      if (!onRun(row, column, pixels, count)) return true;
      column += count;
    }
  }
  if (length != nullptr) *length = uint32_t(available - in.Left());
  return true;
}

// Where row `row` of a raw image buffer of the given width begins. Rows of a large rectangle
// can lie beyond 4 GB; such a row is a fault, never an offset that wraps.
sys::HugePtr RawImageRow(sys::HugePtr image, uint32_t row, uint32_t width);

// The number of bytes the packed image at image[0..available) occupies, or 0 when it does not
// fit (damaged).
uint32_t PackedLength(const uint8_t* image, uint32_t available);

// True when the packed image at `at` lies wholly inside its block, so that drawing it reads
// nothing beyond.
bool PackedImageIntact(sys::HugePtr at);

}  // namespace gfx
