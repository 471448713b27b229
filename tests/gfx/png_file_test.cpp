/*
 * Checks that indexed pictures survive being written to a PNG and read back, and that failed
 * writes and reads return false. Each test works in its own TempDir, so counting the folder's
 * entries also reveals leftovers of a write. Ramp supplies the palette for pictures that go
 * through WriteIndexedPng. WriteRawPng calls libpng directly to make the other inputs, and its
 * four-bit file is later cut short to give a damaged one.
 */
#include "gfx/png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::TempDir;

gfx::PngPalette Ramp() {
  gfx::PngPalette palette;
  // The channels run differently, so swapped ones fail the palette comparison. The third wraps at
  // 256: entry 37 gives 259, stored as 3.
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  return palette;
}

// Writes a PNG of any colour type and depth with libpng, for the reader's refusals.
void WriteRawPng(const std::string& path, uint32_t width, uint32_t height, int depth, int type,
                 const Bytes& packedRows, int colours) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A failed assertion returns from this helper only; the calling test goes on.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, depth, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // At least one entry, so indexing and data() stay valid when an RGB picture passes 0 colours.
  std::vector<png_color> palette(std::max(colours, 1));
  for (int i = 0; i < colours; ++i) palette[i] = {uint8_t(10 * i), 0, 0};
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), colours);
  png_write_info(png, info);
  // Rows must be packed without padding between them and height must not be 0.
  size_t rowBytes = packedRows.size() / height;
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, &packedRows[y * rowBytes]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(PngFile, WritesAndReadsAnIndexedPicture) {
  TempDir dir;
  // 3 x 2 pixels out of a buffer with a row stride of 5.
  Bytes buffer = {1, 2, 3, 99, 99, 250, 251, 0, 99, 99};
  std::string path = (dir.Path() / "shot.png").string();
  std::string error;
  ASSERT_TRUE(gfx::WriteIndexedPng(path, 3, 2, buffer.data(), 5, Ramp(), error)) << error;
  gfx::IndexedImage image;
  ASSERT_TRUE(gfx::ReadIndexedPng(path, image, error)) << error;
  EXPECT_EQ(image.Width, 3u);
  EXPECT_EQ(image.Height, 2u);
  // The second row starts at byte 5 of the buffer; a 99 here would mean the stride was ignored.
  EXPECT_EQ(image.Pixels, (Bytes{1, 2, 3, 250, 251, 0}));
  EXPECT_EQ(image.PaletteSize, 256);
  EXPECT_EQ(image.Palette, Ramp());
  // Nothing but the picture is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(PngFile, FailedWriteLeavesNoFileAndKeepsTheOldOne) {
  TempDir dir;
  Bytes pixel = {7};
  std::string error;
  std::string missing = (dir.Path() / "no-such-folder" / "x.png").string();
  EXPECT_FALSE(gfx::WriteIndexedPng(missing, 1, 1, pixel.data(), 1, Ramp(), error));
  EXPECT_NE(error.find("x.png"), std::string::npos) << error;

  std::string path = (dir.Path() / "old.png").string();
  ASSERT_TRUE(gfx::WriteIndexedPng(path, 1, 1, pixel.data(), 1, Ramp(), error));
  auto before = std::filesystem::file_size(path);
  // PNG allows no zero width, so this must fail while the earlier file keeps its size.
  EXPECT_FALSE(gfx::WriteIndexedPng(path, 0, 1, pixel.data(), 1, Ramp(), error));
  EXPECT_EQ(std::filesystem::file_size(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(PngFile, ReadsLowDepthsAndRefusesWhatIsNotAnIndexedPicture) {
  TempDir dir;
  std::string error;
  gfx::IndexedImage image;

  std::string fourBit = (dir.Path() / "four.png").string();
  // The high half of a byte is the left pixel: 0x1F gives 1 and 15, 0x20 gives 2 and an unused
  // half.
  WriteRawPng(fourBit, 3, 1, 4, PNG_COLOR_TYPE_PALETTE, {0x1F, 0x20}, 16);
  ASSERT_TRUE(gfx::ReadIndexedPng(fourBit, image, error)) << error;
  EXPECT_EQ(image.Pixels, (Bytes{1, 15, 2}));
  EXPECT_EQ(image.PaletteSize, 16);
  EXPECT_EQ(image.Palette[3], (gfx::Rgb{30, 0, 0}));

  std::string rgb = (dir.Path() / "rgb.png").string();
  WriteRawPng(rgb, 1, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3}, 0);
  EXPECT_FALSE(gfx::ReadIndexedPng(rgb, image, error));
  EXPECT_NE(error.find("rgb.png"), std::string::npos) << error;

  // Cut short and not a PNG at all: refused with a message, never a crash.
  Bytes whole = dir.ReadFile("four.png");
  // The closing IEND chunk takes 12 bytes, so dropping 20 also removes the image data's 4-byte
  // checksum and its last 4 bytes.
  dir.WriteFile("cut.png", Bytes(whole.begin(), whole.begin() + long(whole.size()) - 20));
  dir.WriteFile("text.png", std::string("not a picture"));
  // No step creates absent.png, which covers a file that cannot be opened.
  for (const char* name : {"cut.png", "text.png", "absent.png"}) {
    error.clear();
    EXPECT_FALSE(gfx::ReadIndexedPng((dir.Path() / name).string(), image, error)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
