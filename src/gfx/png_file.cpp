/*
 * Turns palette-index pixels into PNG bytes and reads indexed PNG files back. Writing encodes the
 * whole picture in memory and only then passes the bytes to WriteNamedFile, so an encoding that
 * fails never reaches the destination. Reading goes in a fixed order: header, colour-type test,
 * rows, palette. The caller's image is filled only after the last of these checks has passed, so a
 * refused file leaves it as it was.
 */
#include "gfx/png_file.h"

#include <cstdio>
#include <cstdlib>

#include "gfx/png_glue.h"
#include "platform/file_writer.h"

namespace gfx {

namespace {

// 1, 2 and 4-bit indices become one byte each.
void UnpackIndices(png_structp png) { png_set_packing(png); }

}  // namespace

bool WriteIndexedPng(const std::string& path, uint32_t width, uint32_t height,
                     const uint8_t* pixels, std::size_t stride, const PngPalette& palette,
                     std::string& error) {
  std::vector<uint8_t> png;
  if (!EncodeIndexedPng(width, height, pixels, stride, palette, png, error)) {
    error = path + ": " + error;
    return false;
  }
  return platform::WriteNamedFile(path, png, error);
}

bool EncodeIndexedPng(uint32_t width, uint32_t height, const uint8_t* pixels, std::size_t stride,
                      const PngPalette& palette, std::vector<uint8_t>& png, std::string& error,
                      int level) {
  if (width == 0 || height == 0 || width > MaxPngSide || height > MaxPngSide) {
    error = "cannot encode an image of " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels";
    return false;
  }
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i].Red, palette[i].Green, palette[i].Blue};
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&buffer, &size);
  if (memory == nullptr) {
    error = "out of memory";
    return false;
  }
  PngMessage message;
  bool encoded = EncodeIndexedPng(memory, width, height, pixels, stride, colours, message, level);
  // The memory stream settles buffer and size when it is closed, so the bytes are copied only
  // after fclose. The buffer comes from malloc and is freed on success and failure alike.
  bool closed = std::fclose(memory) == 0;
  if (encoded && closed) png.assign(buffer, buffer + size);
  std::free(buffer);
  if (!encoded || !closed) {
    error = encoded ? "out of memory" : message.Text;
    return false;
  }
  return true;
}

bool ReadIndexedPng(const std::string& path, IndexedImage& image, std::string& error) {
  PngReading reading;
  if (!reading.Open(path, error)) return false;
  if (reading.ColourType() != PNG_COLOR_TYPE_PALETTE) {
    error = path + ": not an indexed-colour PNG (it must use a palette)";
    return false;
  }
  std::vector<uint8_t> pixels(std::size_t(reading.Width()) * reading.Height());
  std::vector<png_bytep> rows(reading.Height());
  // Rows lie Width bytes apart because UnpackIndices makes libpng deliver one byte per pixel;
  // unexpanded, a 4-bit row of 10 pixels would take 5 bytes.
  for (uint32_t y = 0; y < reading.Height(); ++y) {
    rows[y] = &pixels[std::size_t(y) * reading.Width()];
  }
  if (!reading.ReadRows(UnpackIndices, rows.data(), error)) return false;
  png_colorp colours = nullptr;
  int colourCount = 0;
  if (png_get_PLTE(reading.Png(), reading.Info(), &colours, &colourCount) == 0 || colourCount < 1 ||
      colourCount > 256) {
    error = path + ": the PNG file has no palette";
    return false;
  }
  image.Width = reading.Width();
  image.Height = reading.Height();
  image.Pixels = std::move(pixels);
  // The caller's image may hold an earlier, longer palette: after a file of 16 colours, entries 16
  // to 255 must be black.
  image.Palette = {};
  for (int i = 0; i < colourCount; ++i) {
    image.Palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
  }
  image.PaletteSize = uint16_t(colourCount);
  return true;
}

}  // namespace gfx
