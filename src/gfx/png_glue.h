#pragma once
// libpng's side of the PNG readers and writer, in one place. libpng reports an error by a
// longjmp out of the failing call: the message is kept for the caller, and every call that may
// jump runs in a function that holds no C++ objects with destructors, so the jump skips none.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace gfx {

struct PngMessage {
  char Text[200] = {};
};

// Writes an 8-bit indexed PNG of WIDTH x HEIGHT pixels to FILE, row y starting at
// PIXELS + y * STRIDE, with the 256 COLOURS, at zlib's compression LEVEL (-1: its default).
// False with libpng's reason in MESSAGE.
[[nodiscard]] bool EncodeIndexedPng(std::FILE* file, uint32_t width, uint32_t height,
                                    const uint8_t* pixels, std::size_t stride,
                                    const png_color* colours, PngMessage& message, int level = -1);

// A PNG file opened for reading: its header first, so that the caller can size its buffer
// and choose how the rows are to come out, then the rows.
class PngReading {
 public:
  PngReading() = default;
  PngReading(const PngReading&) = delete;
  PngReading& operator=(const PngReading&) = delete;
  ~PngReading();

  // Opens PATH and reads its header, refusing images larger than MaxPngSide either way. On
  // failure false, with a message in ERROR that names the file.
  [[nodiscard]] bool Open(const std::string& path, std::string& error);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  int ColourType() const { return colourType_; }

  // Reads every row into ROWS (Height() of them) after CHOOSE has set libpng's transforms.
  [[nodiscard]] bool ReadRows(void (*choose)(png_structp), png_bytepp rows, std::string& error);

  // For what the caller asks of the file once it is read (its palette).
  png_structp Png() const { return png_; }
  png_infop Info() const { return info_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  PngMessage message_;
  png_uint_32 width_ = 0;
  png_uint_32 height_ = 0;
  int colourType_ = 0;
};

}  // namespace gfx
