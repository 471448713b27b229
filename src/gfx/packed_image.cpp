// Packed images and image transfer on memory bitmaps: PackedSize, PackImage and PutPacked,
// the raw image buffer (ImageSize, PutImage, GetImage) and CopyRect.
#include "gfx/packed_image.h"

#include <algorithm>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/decoded_images.h"
#include "gfx/graphics_unit.h"
#include "platform/byte_reader.h"
#include "platform/fault.h"
#include "platform/memory.h"

namespace gfx {

namespace {

inline constexpr uint32_t MaxPackedWidth = 65536;  // one more than the last 16-bit column

void Put16(uint8_t* at, uint32_t value) { platform::WriteU16LE(at, uint16_t(value)); }

void Append16(std::vector<uint8_t>& out, uint32_t value) {
  out.resize(out.size() + 2);
  Put16(&out[out.size() - 2], value);
}

// One run of a row: Skip transparent pixels after the previous run, then Count pixels that
// start at column Start.
struct Run {
  uint32_t Start;
  uint32_t Skip;
  uint32_t Count;
};

// Whether the 32 (or eight) pixels from there on are all transparent.
bool Blank32(const uint8_t* pixels) {
  uint64_t words[4];
  std::memcpy(words, pixels, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) == 0;
}

bool Blank8(const uint8_t* pixels) {
  uint64_t word = 0;
  std::memcpy(&word, pixels, sizeof word);
  return word == 0;
}

// The first column from x on that holds ink (a non-zero pixel), or width: 32 and then eight
// pixels at a time over a transparent stretch, as most of a screen's background is.
uint32_t SkipTransparent(const uint8_t* row, uint32_t x, uint32_t width) {
  while (x + 32 <= width && Blank32(row + x)) x += 32;
  while (x + 8 <= width && Blank8(row + x)) x += 8;
  while (x < width && row[x] == 0) ++x;
  return x;
}

// One past the last column before end that holds ink, or 0: backwards the same way.
uint32_t InkEnd(const uint8_t* row, uint32_t end) {
  while (end >= 32 && Blank32(row + end - 32)) end -= 32;
  while (end >= 8 && Blank8(row + end - 8)) end -= 8;
  while (end > 0 && row[end - 1] == 0) --end;
  return end;
}

// The first column from x on that is transparent, or width.
uint32_t SkipInk(const uint8_t* row, uint32_t x, uint32_t width) {
  const void* zero = std::memchr(row + x, 0, width - x);
  return zero == nullptr ? width : uint32_t(static_cast<const uint8_t*>(zero) - row);
}

// The run rule over one row: each stretch of transparent pixels is a skip, each stretch of
// non-zero pixels after it a run; trailing transparent pixels make no run. The last run a row
// can count reaches to the row's last non-zero pixel.
template <typename OnRun>
void ForEachRowRun(const uint8_t* row, uint32_t width, OnRun&& onRun) {
  width = std::min(width, MaxPackedWidth);
  uint32_t runs = 0;
  uint32_t x = 0;
  while (x < width && runs < MaxRunsPerRow) {
    uint32_t previousEnd = x;
    x = SkipTransparent(row, x, width);
    if (x == width) break;
    uint32_t start = x;
    if (runs + 1 == MaxRunsPerRow) {
      x = width;
      while (row[x - 1] == 0) --x;
    } else {
      x = SkipInk(row, x, width);
    }
    x = std::min(x, start + MaxRunLength);
    onRun(Run{start, start - previousEnd, x - start});
    ++runs;
  }
}

// Builds a packed image row by row: the trimmed box and row table, and the row data.
class PackedBuilder {
 public:
  PackedBuilder(uint32_t width, uint32_t rows)
      : width_(std::min(width, MaxPackedWidth)),
        rows_(std::min(rows, MaxPackedRows)),
        head_(PackedHeaderSize + 2 * rows_) {}

  uint32_t Rows() const { return rows_; }
  uint32_t Width() const { return width_; }

  void AddRow(const uint8_t* row) {
    uint32_t position = 2 * rows_ + uint32_t(data_.size());
    // Entries past 64 KB keep their low 16 bits: drawing reads only the first entry.
    Put16(&head_[PackedHeaderSize + 2 * added_], position);
    AppendPackedRow(row, width_, data_);
    NoteInk(added_, row);
    ++added_;
  }

  // The header and the row table, once every row is added.
  const std::vector<uint8_t>& Head() {
    TrimmedBox box = Box();
    Put16(&head_[0], box.Left);
    Put16(&head_[2], box.Top);
    Put16(&head_[4], box.Right);
    Put16(&head_[6], box.Bottom);
    return head_;
  }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  // The box of the non-zero pixels seen; with none, the rectangle's bottom-right corner.
  TrimmedBox Box() const {
    if (!inked_) return {width_ - 1, rows_ - 1, width_ - 1, rows_ - 1};
    return box_;
  }

  void NoteInk(uint32_t y, const uint8_t* row) {
    uint32_t left = SkipTransparent(row, 0, width_);
    if (left == width_) return;
    uint32_t right = InkEnd(row, width_) - 1;
    if (!inked_) {
      box_ = {left, y, right, y};
      inked_ = true;
      return;
    }
    box_.Left = std::min(box_.Left, left);
    box_.Right = std::max(box_.Right, right);
    box_.Bottom = y;
  }

  uint32_t width_;
  uint32_t rows_;
  uint32_t added_ = 0;
  std::vector<uint8_t> head_;
  std::vector<uint8_t> data_;
  TrimmedBox box_;
  bool inked_ = false;
};

// A rectangle given by two corners, in order.
struct Corners {
  uint16_t X1, Y1, X2, Y2;
  uint32_t Columns() const { return uint32_t(X2) - X1 + 1; }
  uint32_t Rows() const { return uint32_t(Y2) - Y1 + 1; }
};

Corners Ordered(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Reads one row of a rectangle as the bitmap's own GetPixel reads it (the screen's, on the
// screen), left to right.
void ReadRow(Bitmap& bitmap, const Corners& rect, uint16_t y, std::vector<uint8_t>& row) {
  bitmap.GetRow(rect.X1, y, uint32_t(row.size()), row.data());
}

// Each word of a decoded image's row at once where the bitmap holds all eight of its pixels,
// pixel by pixel at the right edge; rows first..last of the bitmap from rows on.
void PutDecoded(const DecodedImage& image, uint32_t x, uint32_t firstRow, uint32_t lastRow,
                uint8_t* rows, const uint32_t* rowStart, uint32_t columns) {
  const uint32_t words = image.Words;
  const uint8_t* masks = image.Masks.data();
  const uint8_t* pixels = image.Pixels.data();
  // Whole words only up to the right edge; what lies past it is drawn pixel by pixel.
  const size_t wholeBytes = size_t(std::min(words, (columns - x) / 8)) * 8;
  const uint32_t end = std::min(words * 8, columns - x);
  // Rows without run pixels draw nothing.
  const uint32_t rowEnd = std::min(image.InkedEnd, lastRow - firstRow + 1);
  for (uint32_t r = image.FirstInked; r < rowEnd; ++r) {
    uint8_t* row = rows + (rowStart[firstRow + r] - rowStart[firstRow]) + x;
    const uint8_t* rowMasks = masks + size_t(r) * words * 8;
    const uint8_t* rowPixels = pixels + size_t(r) * words * 8;
    for (size_t at = 0; at < wholeBytes; at += 8) {
      uint64_t mask = 0;
      std::memcpy(&mask, rowMasks + at, 8);
      if (mask == 0) continue;
      uint64_t ink = 0;
      uint64_t shown = 0;
      std::memcpy(&ink, rowPixels + at, 8);
      std::memcpy(&shown, row + at, 8);
      shown = (shown & ~mask) | (ink & mask);
      std::memcpy(row + at, &shown, 8);
    }
    for (size_t b = wholeBytes; b < end; ++b) {
      if (rowMasks[b] != 0) row[b] = rowPixels[b];
    }
  }
}

DecodedImages decodedImages;

}  // namespace

uint32_t PackedRowSize(const uint8_t* row, uint32_t width) {
  uint32_t size = 1;
  ForEachRowRun(row, width, [&](const Run& run) { size += 4 + run.Count; });
  return size;
}

void AppendPackedRow(const uint8_t* row, uint32_t width, std::vector<uint8_t>& out) {
  size_t countAt = out.size();
  out.push_back(0);
  ForEachRowRun(row, width, [&](const Run& run) {
    ++out[countAt];
    Append16(out, run.Skip);
    Append16(out, run.Count);
    out.insert(out.end(), row + run.Start, row + run.Start + run.Count);
  });
}

std::vector<uint8_t> PackPixels(const uint8_t* pixels, uint32_t width, uint32_t height,
                                std::size_t stride) {
  PackedBuilder builder(width, height);
  for (uint32_t y = 0; y < builder.Rows(); ++y) builder.AddRow(pixels + y * stride);
  std::vector<uint8_t> image = builder.Head();
  image.insert(image.end(), builder.Data().begin(), builder.Data().end());
  return image;
}

uint32_t PackedLength(const uint8_t* image, uint32_t available) {
  uint32_t length = 0;
  auto ignore = [](uint32_t, uint32_t, const uint8_t*, uint16_t) { return true; };
  return ForEachPackedRun(image, available, ignore, &length) ? length : 0;
}

sys::HugePtr RawImageRow(sys::HugePtr image, uint32_t row, uint32_t width) {
  uint64_t at = uint64_t(image.Offset) + 4 + uint64_t(row) * width;
  if (at > UINT32_MAX) platform::RaiseFault("raw image row past 4 GB");
  return sys::HugePtr{uint32_t(at), image.Sel};
}

bool PackedImageIntact(sys::HugePtr at) {
  uint32_t available = sys::HugeBytesFrom(at);
  if (available < PackedHeaderSize + 2) return false;
  return PackedLength(sys::HugeReadable(at, available), available) != 0;
}

uint32_t Bitmap::PackedSize(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  Corners rect = Ordered(x1, y1, x2, y2);
  PackedBuilder shape(rect.Columns(), rect.Rows());
  std::vector<uint8_t> row(shape.Width());
  uint32_t size = PackedHeaderSize + 2 * shape.Rows();
  for (uint32_t r = 0; r < shape.Rows(); ++r) {
    ReadRow(*this, rect, uint16_t(rect.Y1 + r), row);
    size += PackedRowSize(row.data(), shape.Width());
  }
  return size;
}

void Bitmap::PackImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t dest) {
  Corners rect = Ordered(x1, y1, x2, y2);
  PackedBuilder builder(rect.Columns(), rect.Rows());
  std::vector<uint8_t> row(builder.Width());
  for (uint32_t r = 0; r < builder.Rows(); ++r) {
    ReadRow(*this, rect, uint16_t(rect.Y1 + r), row);
    builder.AddRow(row.data());
  }
  const std::vector<uint8_t>& head = builder.Head();
  const std::vector<uint8_t>& data = builder.Data();
  std::memcpy(sys::HugeWritable(sys::HugePtr{0, dest}, uint32_t(head.size())), head.data(),
              head.size());
  if (!data.empty()) {
    std::memcpy(sys::HugeWritable(sys::HugePtr{uint32_t(head.size()), dest}, uint32_t(data.size())),
                data.data(), data.size());
  }
}

// Through the image's runs, or its decoded copy: rows below the bitmap and run pixels past its
// right edge are dropped, and a damaged image is drawn up to the damage.
void Bitmap::PutPacked(uint16_t x, uint16_t y, sys::HugePtr source) {
  if (!Contains(x, y)) return;
  uint32_t available = sys::HugeBytesFrom(source);
  if (available < PackedHeaderSize + 2) return;
  const uint8_t* image = sys::HugeReadable(source, available);
  uint32_t imageRows = platform::ReadU16LE(image + PackedHeaderSize) / 2u;
  if (imageRows == 0) return;
  uint16_t lastRow = uint16_t(std::min(uint32_t(y) + imageRows - 1, Rows() - 1));
  uint8_t* rows = RowsWritable(y, lastRow);
  uint32_t columns = Columns();
  if (const DecodedImage* decoded = decodedImages.Find(image, available)) {
    PutDecoded(*decoded, x, y, lastRow, rows, RowStart, columns);
    return;
  }
  ForEachPackedRun(image, available,
                   [&](uint32_t row, uint32_t column, const uint8_t* pixels, uint16_t count) {
                     uint32_t destY = y + row;
                     if (destY > lastRow) return false;
                     uint32_t destX = x + column;
                     if (destX >= columns) return true;
                     uint32_t visible = std::min<uint32_t>(count, columns - destX);
                     std::memcpy(rows + (RowStart[destY] - RowStart[y]) + destX, pixels, visible);
                     return true;
                   });
}

uint32_t Bitmap::ImageSize(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  uint32_t columns = uint32_t(std::abs(int32_t(int16_t(uint16_t(x2 - x1))))) + 1;
  uint32_t rows = uint32_t(std::abs(int32_t(int16_t(uint16_t(y2 - y1))))) + 1;
  return columns * rows + 4;
}

void Bitmap::PutImage(uint16_t x, uint16_t y, sys::HugePtr source) {
  uint32_t available = sys::HugeBytesFrom(source);
  if (available < 4 || !Contains(x, y)) return;
  const uint8_t* image = sys::HugeReadable(source, available);
  uint32_t width = platform::ReadU16LE(image);
  uint32_t height = platform::ReadU16LE(image + 2);
  if (width == 0 || height == 0) return;
  // A buffer that ends early gives only its whole rows.
  height = std::min(height, (available - 4) / width);
  height = std::min(height, Rows() - y);
  if (height == 0) return;
  uint32_t visible = std::min(width, Columns() - x);
  uint8_t* rows = RowsWritable(y, uint16_t(y + height - 1));
  for (uint32_t r = 0; r < height; ++r) {
    std::memcpy(rows + (RowStart[y + r] - RowStart[y]) + x, image + 4 + size_t(r) * width, visible);
  }
}

// On a memory bitmap GetImage fills the raw buffer as the screen's does: the width and height
// of the rectangle, then its rows. Pixels outside the bitmap read as 0, as GetPixel reads them.
// Each row is checked against the buffer on its own: the whole rectangle may hold 4 GB.
void Bitmap::GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, sys::HugePtr dest) {
  Corners rect = Ordered(x1, y1, x2, y2);
  uint32_t width = rect.Columns();
  uint32_t height = rect.Rows();
  uint8_t* header = sys::HugeWritable(dest, 4);
  Put16(header, width);
  Put16(header + 2, height);
  bool inside = Contains(rect.X1, rect.Y1);
  uint32_t visibleRows = inside ? std::min(height, Rows() - rect.Y1) : 0;
  uint32_t visibleColumns = inside ? std::min(width, Columns() - rect.X1) : 0;
  const uint8_t* rows =
      inside ? RowsReadable(rect.Y1, uint16_t(rect.Y1 + visibleRows - 1)) : nullptr;
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t* to = sys::HugeWritable(RawImageRow(dest, r, width), width);
    std::memset(to, 0, width);
    if (r < visibleRows) {
      std::memcpy(to, rows + (RowStart[rect.Y1 + r] - RowStart[rect.Y1]) + rect.X1, visibleColumns);
    }
  }
}

// Copies row by row in increasing order, each row as one move (as HugeMove would), so that a
// copy within one bitmap gives the bytes the row-wise moves give. The rectangle is cut to what
// lies inside both bitmaps.
void Bitmap::CopyRect(uint16_t destX, uint16_t destY, const Bitmap& source, uint16_t x1,
                      uint16_t y1, uint16_t x2, uint16_t y2) {
  if (source.PixelSel == FrameSel) return;
  if (y1 > y2 || x1 > x2) return;
  if (!source.Contains(x1, y1) || !Contains(destX, destY)) return;
  uint32_t columns = std::min({uint32_t(x2) - x1 + 1, source.Columns() - x1, Columns() - destX});
  uint32_t rows = std::min({uint32_t(y2) - y1 + 1, source.Rows() - y1, Rows() - destY});
  const uint8_t* from = source.RowsReadable(y1, uint16_t(y1 + rows - 1));
  uint8_t* to = RowsWritable(destY, uint16_t(destY + rows - 1));
  for (uint32_t r = 0; r < rows; ++r) {
    std::memmove(to + (RowStart[destY + r] - RowStart[destY]) + destX,
                 from + (source.RowStart[y1 + r] - source.RowStart[y1]) + x1, columns);
  }
}

}  // namespace gfx
