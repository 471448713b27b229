#include "gfx/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace gfx {

namespace {

// libpng reports errors by longjmp; the message is kept here so that the caller can show it.
struct PngMessage {
  char Text[200] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
  if (kept != nullptr) std::snprintf(kept->Text, sizeof kept->Text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part of the writer, kept free of C++ objects with destructors so that a longjmp
// out of libpng skips nothing.
bool EncodePng(std::FILE* file, uint32_t width, uint32_t height, const uint8_t* pixels,
               std::size_t stride, const png_color* colours, PngMessage& message) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(message.Text, sizeof message.Text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (message.Text[0] == 0) std::snprintf(message.Text, sizeof message.Text, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, pixels + std::size_t(y) * stride);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct PngHeader {
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  int BitDepth = 0;
  int ColourType = 0;
};

// The libpng part of the reader: first the header (so that the caller can size its buffer),
// then the rows. Same rule as EncodePng about C++ objects.
bool DecodePngHeader(png_structp png, png_infop info, std::FILE* file, PngHeader& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_user_limits(png, MaxPngSide, MaxPngSide);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header.Width, &header.Height, &header.BitDepth, &header.ColourType,
               nullptr, nullptr, nullptr);
  return true;
}

bool DecodePngRows(png_structp png, png_infop info, png_bytepp rows, png_colorp* colours,
                   int* colourCount) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_packing(png);  // 1, 2 and 4-bit indices become one byte each
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  *colourCount = 0;
  if (png_get_PLTE(png, info, colours, colourCount) == 0) *colourCount = 0;
  return true;
}

std::string TemporaryNameFor(const std::string& path) {
  return path + ".tmp" + std::to_string(::getpid());
}

}  // namespace

bool WriteIndexedPng(const std::string& path, uint32_t width, uint32_t height,
                     const uint8_t* pixels, std::size_t stride, const PngPalette& palette,
                     std::string& error) {
  if (width == 0 || height == 0 || width > MaxPngSide || height > MaxPngSide) {
    error = path + ": cannot write an image of " + std::to_string(width) + "x" +
            std::to_string(height) + " pixels";
    return false;
  }
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i].Red, palette[i].Green, palette[i].Blue};

  std::string temporary = TemporaryNameFor(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  PngMessage message;
  bool encoded = EncodePng(file, width, height, pixels, stride, colours, message);
  bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) {
    std::remove(temporary.c_str());
    error = path + ": cannot write: " + (encoded ? std::strerror(errno) : message.Text);
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": cannot write: " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadIndexedPng(const std::string& path, IndexedImage& image, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  PngMessage message;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  bool ok = info != nullptr;
  PngHeader header;
  if (ok && !DecodePngHeader(png, info, file, header)) {
    error = path + ": not a readable PNG file: " + message.Text;
    ok = false;
  } else if (ok && header.ColourType != PNG_COLOR_TYPE_PALETTE) {
    error = path + ": not an indexed-colour PNG (it must use a palette)";
    ok = false;
  } else if (!ok) {
    error = path + ": out of memory";
  }
  if (ok) {
    std::vector<uint8_t> pixels(std::size_t(header.Width) * header.Height);
    std::vector<png_bytep> rows(header.Height);
    for (png_uint_32 y = 0; y < header.Height; ++y)
      rows[y] = &pixels[std::size_t(y) * header.Width];
    png_colorp colours = nullptr;
    int colourCount = 0;
    if (!DecodePngRows(png, info, rows.data(), &colours, &colourCount)) {
      error = path + ": damaged PNG file: " + message.Text;
      ok = false;
    } else if (colourCount < 1 || colourCount > 256) {
      error = path + ": the PNG file has no palette";
      ok = false;
    } else {
      image.Width = header.Width;
      image.Height = header.Height;
      image.Pixels = std::move(pixels);
      image.Palette = {};
      for (int i = 0; i < colourCount; ++i) {
        image.Palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
      }
      image.PaletteSize = uint16_t(colourCount);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace gfx
