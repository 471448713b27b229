/*
 * Runs libpng for one write or one read and turns its error jumps into a false result with a
 * message. A fatal error reaches OnPngError, which keeps the text in the PngMessage given at
 * creation and jumps to the setjmp point set last. A PngReading holds the file and the libpng
 * structures from Open to ReadRows, which must follow a successful Open, and its destructor
 * releases them.
 */
#include "gfx/png_glue.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "gfx/png_file.h"

namespace gfx {

namespace {

void OnPngError(png_structp png, png_const_charp message) {
  auto* kept = static_cast<PngMessage*>(png_get_error_ptr(png));
  if (kept != nullptr) std::snprintf(kept->Text, sizeof kept->Text, "%s", message);
  // libpng requires that an error handler does not return, so control leaves through the jump.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool DecodeHeader(png_structp png, png_infop info, std::FILE* file, png_uint_32& width,
                  png_uint_32& height, int& colourType) {
  // A jump point is valid only while the function that set it is running, so DecodeRows sets its
  // own. Neither function holds objects with destructors that the jump would skip.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // Set before the header is read, so that an oversized picture fails there, before a caller sizes
  // its buffers from the width and height.
  png_set_user_limits(png, MaxPngSide, MaxPngSide);
  png_read_info(png, info);
  int bitDepth = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  return true;
}

bool DecodeRows(png_structp png, png_infop info, void (*choose)(png_structp), png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Transformations must be requested before png_read_update_info, which settles the row layout
  // that png_read_image then delivers.
  choose(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool EncodeIndexedPng(std::FILE* file, uint32_t width, uint32_t height, const uint8_t* pixels,
                      std::size_t stride, const png_color* colours, PngMessage& message,
                      int level) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(message.Text, sizeof message.Text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Later libpng errors return here with setjmp non-zero. When only the info structure could not
  // be created, no text may have been kept, hence the default message.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (message.Text[0] == 0) std::snprintf(message.Text, sizeof message.Text, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  if (level >= 0) png_set_compression_level(png, level);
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

PngReading::~PngReading() {
  if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
  if (file_ != nullptr) std::fclose(file_);
}

bool PngReading::Open(const std::string& path, std::string& error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_, OnPngError, OnPngWarning);
  // A null info_ stands for the failure of either creation, so one test covers both.
  info_ = png_ == nullptr ? nullptr : png_create_info_struct(png_);
  if (info_ == nullptr) {
    error = path + ": out of memory";
    return false;
  }
  if (!DecodeHeader(png_, info_, file_, width_, height_, colourType_)) {
    error = path + ": not a readable PNG file: " + message_.Text;
    return false;
  }
  return true;
}

bool PngReading::ReadRows(void (*choose)(png_structp), png_bytepp rows, std::string& error) {
  if (!DecodeRows(png_, info_, choose, rows)) {
    error = path_ + ": damaged PNG file: " + message_.Text;
    return false;
  }
  return true;
}

}  // namespace gfx
