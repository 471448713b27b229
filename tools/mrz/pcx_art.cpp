#include "tools/mrz/pcx_art.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace mrz {
namespace {

struct PngMessage {
  char Text[200] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
  if (kept != nullptr) std::snprintf(kept->Text, sizeof kept->Text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The libpng calls, kept free of C++ objects with destructors so that a longjmp out of libpng
// skips nothing. The header first, so that the caller can size its buffer.
bool ReadHeader(png_structp png, png_infop info, std::FILE* file, png_uint_32& width,
                png_uint_32& height, int& colourType) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_user_limits(png, gfx::MaxPngSide, gfx::MaxPngSide);
  png_read_info(png, info);
  int bitDepth = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  return true;
}

// Every grey or true-colour form as 8-bit RGBA; a tRNS colour key becomes alpha.
bool ReadRgbaRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

// Reads a grey or true-colour PATH into ART. An indexed file is only recognised (INDEXED):
// the indexed-PNG reader takes it from there.
bool ReadUnlessIndexed(const std::string& path, Art& art, bool& indexed, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  PngMessage message;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colourType = 0;
  bool ok = info != nullptr;
  if (!ok) {
    error = path + ": out of memory";
  } else if (!ReadHeader(png, info, file, width, height, colourType)) {
    error = path + ": not a readable PNG file: " + message.Text;
    ok = false;
  }
  indexed = ok && colourType == PNG_COLOR_TYPE_PALETTE;
  if (ok && !indexed) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &bytes[size_t(y) * width * 4];
    if (!ReadRgbaRows(png, info, rows.data())) {
      error = path + ": damaged PNG file: " + message.Text;
      ok = false;
    } else {
      art.Width = width;
      art.Height = height;
      art.Indexed = false;
      art.Pixels.resize(size_t(width) * height);
      for (size_t i = 0; i < art.Pixels.size(); ++i) {
        art.Pixels[i] = {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace

bool ReadArt(const std::string& path, Art& art, std::string& error) {
  bool indexed = false;
  if (!ReadUnlessIndexed(path, art, indexed, error)) return false;
  if (!indexed) return true;
  if (!gfx::ReadIndexedPng(path, art.Image, error)) return false;
  art.Width = art.Image.Width;
  art.Height = art.Image.Height;
  art.Indexed = true;
  art.Pixels.resize(art.Image.Pixels.size());
  for (size_t i = 0; i < art.Pixels.size(); ++i) {
    const gfx::Rgb& colour = art.Image.Palette[art.Image.Pixels[i]];
    art.Pixels[i] = {colour.Red, colour.Green, colour.Blue, 255};
  }
  return true;
}

}  // namespace mrz
