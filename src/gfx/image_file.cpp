#include "gfx/image_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gfx/bitmap.h"
#include "platform/byte_reader.h"
#include "platform/memory.h"
#include "sys/file_services.h"
#include "sys/huge_memory.h"

namespace gfx {
namespace {

constexpr uint32_t PngSignatureHigh = 0x89504E47;  // 89h "PNG"
constexpr uint32_t PngSignatureLow = 0x0D0A1A0A;   // CR LF 1Ah LF
constexpr uint32_t PngIhdrDataBytes = 13;
constexpr uint8_t PngIndexedColour = 3;
constexpr uint32_t PngCrcBytes = 4;
constexpr uint8_t PcxRunMarker = 0xC0;
constexpr uint8_t PcxRunCount = 0x3F;

bool StartsWith(const uint8_t* header, std::string_view text) {
  return std::memcmp(header, text.data(), text.size()) == 0;
}

// The picture's size from a PCX header: Xmax - Xmin + 1 by Ymax - Ymin + 1. False when the
// header cannot describe a picture the Bitmap can hold: a maximum below its minimum, a side
// that wraps to 0 (0 to FFFFh), or more rows than RowStart has.
bool PcxPictureSize(const uint8_t* header, uint16_t& width, uint16_t& height) {
  uint16_t xMin = platform::ReadU16LE(header + 4);
  uint16_t yMin = platform::ReadU16LE(header + 6);
  uint16_t xMax = platform::ReadU16LE(header + 8);
  uint16_t yMax = platform::ReadU16LE(header + 10);
  if (xMax < xMin || yMax < yMin) return false;
  width = uint16_t(xMax - xMin + 1);
  height = uint16_t(yMax - yMin + 1);
  return width != 0 && height != 0 && height <= MaxRows;
}

// 8-bit to 6-bit intensities in the first ENTRIES entries.
void SixBitIntensities(uint8_t (&palette)[256][3], uint32_t entries) {
  for (uint32_t i = 0; i < entries; ++i) {
    for (uint8_t& intensity : palette[i]) intensity = uint8_t(intensity >> 2);
  }
}

// The palette of a PCX picture: the last 768 bytes of the file, with 8-bit intensities. The
// marker byte before them is not looked at. A file too short to hold them fails the exact read.
void ReadPcxPalette(sys::File& file, uint32_t size, uint8_t (&palette)[256][3]) {
  sys::Seek(file, size >= PaletteBytes ? size - PaletteBytes : 0);
  sys::BlockRead(file, palette, PaletteBytes);
  SixBitIntensities(palette, 256);
}

// The PLTE chunk of an indexed PNG file. Walks the chunks behind IHDR until PLTE (read) or IDAT
// (no palette); the CRCs are not checked. Running out of file ends the program with the short
// read's I/O error.
void ReadPngPalette(sys::File& file, uint32_t size, uint8_t (&palette)[256][3]) {
  uint8_t chunkHead[8];
  uint8_t ihdr[PngIhdrDataBytes];
  sys::Seek(file, 8);
  sys::BlockRead(file, chunkHead, sizeof chunkHead);
  sys::BlockRead(file, ihdr, sizeof ihdr);
  if (ihdr[9] != PngIndexedColour) return;
  uint64_t position = 8 + sizeof chunkHead + sizeof ihdr + PngCrcBytes;
  for (;;) {
    sys::Seek(file, uint32_t(position));
    sys::BlockRead(file, chunkHead, sizeof chunkHead);
    uint32_t length = SwapLong(platform::ReadU32LE(chunkHead));
    if (StartsWith(chunkHead + 4, "PLTE")) {
      // Whole entries only, so that a damaged length cannot leave an 8-bit value in an entry.
      uint32_t entries = std::min<uint32_t>(length / 3, 256);
      sys::BlockRead(file, palette, entries * 3);
      SixBitIntensities(palette, entries);
      return;
    }
    if (StartsWith(chunkHead + 4, "IDAT")) return;
    // Past the data and the CRC. A length that points beyond the file stops at its end, so
    // that the next read fails instead of the position wrapping around.
    position = std::min<uint64_t>(position + sizeof chunkHead + length + PngCrcBytes, size);
  }
}

}  // namespace

uint32_t SwapLong(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00) | ((value << 8) & 0x00FF0000) | (value << 24);
}

uint8_t ImageTypeOf(const uint8_t* header) {
  if (SwapLong(platform::ReadU32LE(header)) == PngSignatureHigh &&
      SwapLong(platform::ReadU32LE(header + 4)) == PngSignatureLow) {
    return ImageCode::Png;
  }
  if (StartsWith(header, "BM")) return ImageCode::Bmp;
  if (StartsWith(header, "QUORBIX")) return ImageCode::Quorbix;
  if (StartsWith(header, "GIF")) return ImageCode::Gif;
  if (StartsWith(header, "FORM")) return ImageCode::Iff;
  if (header[0] == 0x0A) return ImageCode::Pcx;
  return ImageCode::Unknown;
}

void LoadPalette(uint8_t (&palette)[256][3], std::string_view name) {
  std::string found = sys::FSearch(std::string(name));
  if (found.empty()) return;
  sys::File file;
  sys::Reset(file, found);
  uint32_t size = sys::FileSize(file);
  if (size == PaletteBytes || size == PaletteAndPictureBytes) {
    sys::BlockRead(file, palette, PaletteBytes);  // already 6-bit values
  } else {
    uint8_t header[PcxHeaderSize];
    sys::BlockRead(file, header, sizeof header);
    uint8_t type = ImageTypeOf(header);
    if (type == ImageCode::Pcx) ReadPcxPalette(file, size, palette);
    if (type == ImageCode::Png) ReadPngPalette(file, size, palette);
  }
  sys::Close(file);
}

uint8_t Bitmap::ImageType(const uint8_t* header) { return ImageTypeOf(header); }

bool Bitmap::LoadImage(std::string_view name) {
  std::string found = sys::FSearch(std::string(name));
  if (found.empty()) return false;
  uint8_t header[PcxHeaderSize];
  sys::File file;
  sys::Reset(file, found);
  uint32_t size = sys::FileSize(file);
  sys::BlockRead(file, header, sizeof header);
  sys::Close(file);

  uint8_t type = ImageType(header);
  if (type == ImageCode::Unknown) return false;
  uint16_t block = 0;
  sys::HugeAlloc(block, int32_t(size));
  if (block == 0) return false;
  // A failed read is not an error here: the block stays zero and decodes as colour 0.
  sys::HugeFill(sys::HugePtr{0, block}, size, 0);
  sys::LoadFileHuge(found, sys::HugePtr{0, block}, size);

  bool loaded = true;
  if (type == ImageCode::Pcx) {
    uint16_t width = 0;
    uint16_t height = 0;
    // The header is checked before the Bitmap lets go of its old picture, so that a damaged
    // header leaves it as it was. The screen is never loaded into: it has no block of its own
    // and its rows are reached through the banked window.
    loaded = Kind != KindScreen && PcxPictureSize(header, width, height);
    if (loaded) {
      Free();
      loaded = Create(width, height);
    }
    if (loaded) DecodePcx(sys::HugePtr{PcxHeaderSize, block}, width, height);
  }
  sys::HugeFree(block);
  return loaded;
}

void Bitmap::DecodePcx(sys::HugePtr source, uint16_t lineWidth, uint16_t rows) {
  // Only a bitmap with its own block is written, and only inside it: lines longer than the
  // bitmap keep their surplus pixels out, rows past its last are not decoded.
  if (Kind != KindOwning || lineWidth == 0 || rows == 0) return;
  uint32_t available = sys::HugeBytesFrom(source);
  if (available == 0) return;
  const uint8_t* next = sys::HugeReadable(source, available);
  const uint8_t* end = next + available;
  uint16_t lastRow = std::min(rows, Height);
  uint32_t inside = std::min(lineWidth, Width);
  for (uint16_t row = 0; row < lastRow; ++row) {
    uint8_t* line = sys::HugeWritable(PixelAddress(0, row), inside);
    uint32_t done = 0;  // pixels of this line decoded so far
    while (done < lineWidth) {
      // Data that ends early leaves the rest of the picture as it was (0 after Create).
      if (next == end) return;
      uint8_t code = *next++;
      if (code < PcxRunMarker) {  // a literal pixel
        if (done < inside) line[done] = code;
        ++done;
        continue;
      }
      if (next == end) return;
      uint32_t count = code & PcxRunCount;
      uint8_t value = *next++;
      // A run stops at the end of its line; its surplus is dropped, never carried over.
      uint32_t stop = std::min(done + count, inside);
      if (stop > done) std::memset(line + done, value, stop - done);
      done += count;
    }
  }
}

}  // namespace gfx
