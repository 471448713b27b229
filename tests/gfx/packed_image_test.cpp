#include "gfx/packed_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/graphics_unit.h"
#include "platform/fault.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sys::HugePtr;
using testing_support::TestMachine;

uint16_t Allocate(uint32_t size) {
  uint16_t handle = 0;
  sys::HugeAlloc(handle, int32_t(size));
  EXPECT_NE(handle, 0);
  return handle;
}

Bytes ReadBlock(uint16_t handle, uint32_t offset, uint32_t count) {
  const uint8_t* at = sys::HugeReadable(HugePtr{offset, handle}, count);
  return Bytes(at, at + count);
}

uint16_t BlockWith(const Bytes& bytes) {
  uint16_t handle = Allocate(uint32_t(bytes.size()));
  std::memcpy(sys::HugeWritable(HugePtr{0, handle}, uint32_t(bytes.size())), bytes.data(),
              bytes.size());
  return handle;
}

// Packs a rectangle into a block of exactly the size PackedSize reports: a single byte more
// would be a fault of the platform.
uint16_t Pack(gfx::Bitmap& bitmap, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  uint16_t handle = Allocate(bitmap.PackedSize(x1, y1, x2, y2));
  bitmap.PackImage(x1, y1, x2, y2, handle);
  return handle;
}

// A picture with ink, holes and colour 0 runs of all lengths.
void Paint(gfx::Bitmap& bitmap, uint32_t seed) {
  for (uint16_t y = 0; y <= bitmap.MaxY; ++y) {
    for (uint16_t x = 0; x <= bitmap.MaxX; ++x) {
      seed = seed * 1103515245 + 12345;
      uint8_t value = (seed >> 16) % 3 == 0 ? 0 : uint8_t(1 + (seed >> 20) % 255);
      bitmap.PutPixel(x, y, value);
    }
  }
}

Bytes PixelsOf(gfx::Bitmap& bitmap) {
  Bytes pixels;
  for (uint16_t y = 0; y <= bitmap.MaxY; ++y) {
    for (uint16_t x = 0; x <= bitmap.MaxX; ++x) pixels.push_back(bitmap.GetPixel(x, y));
  }
  return pixels;
}

TEST(PackImage, NineteenByteImageByteForByte) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(8, 5));
  bitmap.PutPixel(3, 1, 5);  // the 3 x 2 rectangle at (2, 1) reads 0 5 0 / 0 0 0
  EXPECT_EQ(bitmap.PackedSize(2, 1, 4, 2), 19u);
  uint16_t image = Pack(bitmap, 2, 1, 4, 2);
  EXPECT_EQ(ReadBlock(image, 0, 19),
            (Bytes{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x0A, 0x00, 0x01,
                   0x01, 0x00, 0x01, 0x00, 0x05, 0x00}));

  // Put back after a clear: exactly the pixel; over a picture: the zero pixels keep it.
  bitmap.Clear(0);
  bitmap.PutPacked(2, 1, HugePtr{0, image});
  Bytes expected(8 * 5, 0);
  expected[1 * 8 + 3] = 5;
  EXPECT_EQ(PixelsOf(bitmap), expected);
  bitmap.Clear(9);
  bitmap.PutPacked(0, 3, HugePtr{0, image});
  expected.assign(8 * 5, 9);
  expected[3 * 8 + 1] = 5;
  EXPECT_EQ(PixelsOf(bitmap), expected);
}

TEST(PackImage, RunRule) {
  TestMachine pc;
  struct Case {
    Bytes row;
    Bytes data;  // the row's data: run count, then (skip, count, pixels) per run
  } cases[] = {
      {{7, 7, 0, 0, 7}, {2, 0, 0, 2, 0, 7, 7, 2, 0, 1, 0, 7}},
      {{0, 0, 0, 0, 3}, {1, 4, 0, 1, 0, 3}},  // the last pixel ends a run, nothing follows
      {{4, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 4}},  // trailing transparent pixels make no run
      {{0, 0, 0, 0, 0}, {0}},
  };
  for (const Case& c : cases) {
    gfx::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(5, 1));
    for (uint16_t x = 0; x < 5; ++x) bitmap.PutPixel(x, 0, c.row[x]);
    uint32_t size = bitmap.PackedSize(0, 0, 4, 0);
    EXPECT_EQ(size, 10 + c.data.size());
    uint16_t image = Pack(bitmap, 0, 0, 4, 0);
    EXPECT_EQ(ReadBlock(image, 10, size - 10), c.data);
    EXPECT_EQ(gfx::PackedRowSize(c.row.data(), 5), c.data.size());
    Bytes appended;
    gfx::AppendPackedRow(c.row.data(), 5, appended);
    EXPECT_EQ(appended, c.data);
  }
}

TEST(PackImage, TrimmedBoxAndEmptyRectangle) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(20, 20));
  bitmap.PutPixel(6, 4, 1);
  bitmap.PutPixel(9, 7, 1);
  bitmap.PutPixel(5, 6, 1);
  uint16_t inked = Pack(bitmap, 2, 3, 12, 10);
  EXPECT_EQ(ReadBlock(inked, 0, 8), (Bytes{3, 0, 1, 0, 7, 0, 4, 0}));

  // No ink: the box is the bottom-right corner and every row is the byte 0.
  uint16_t empty = Pack(bitmap, 12, 12, 15, 14);
  EXPECT_EQ(ReadBlock(empty, 0, 8 + 6 + 3),
            (Bytes{3, 0, 2, 0, 3, 0, 2, 0, 6, 0, 7, 0, 8, 0, 0, 0, 0}));
  Bytes before = PixelsOf(bitmap);
  bitmap.PutPacked(0, 0, HugePtr{0, empty});
  EXPECT_EQ(PixelsOf(bitmap), before);
}

TEST(PackImage, SaveAndRestoreAnArea) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(64, 40));
  Paint(bitmap, 1);
  Bytes picture = PixelsOf(bitmap);
  uint16_t saved = Pack(bitmap, 0, 0, 63, 39);
  bitmap.Clear(0);
  bitmap.PutPacked(0, 0, HugePtr{0, saved});
  EXPECT_EQ(PixelsOf(bitmap), picture);

  bitmap.Clear(200);
  bitmap.PutPacked(0, 0, HugePtr{0, saved});
  Bytes expected = picture;
  for (uint8_t& pixel : expected) pixel = pixel == 0 ? 200 : pixel;
  EXPECT_EQ(PixelsOf(bitmap), expected);
}

TEST(PackImage, RowsBeyondTheRunLimitStayExactAfterAClear) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(700, 3));
  for (uint16_t x = 0; x < 700; x += 2) bitmap.PutPixel(x, 1, uint8_t(1 + x % 200));
  bitmap.PutPixel(699, 2, 4);
  Bytes picture = PixelsOf(bitmap);
  uint16_t image = Pack(bitmap, 0, 0, 699, 2);            // exact size: the platform checks it
  EXPECT_EQ(ReadBlock(image, 8 + 6 + 1, 1), Bytes{255});  // row 1's run count
  bitmap.Clear(0);
  bitmap.PutPacked(0, 0, HugePtr{0, image});
  EXPECT_EQ(PixelsOf(bitmap), picture);
}

TEST(PackImage, RowDataBeyond64KilobytesRoundTrips) {
  TestMachine pc;
  // 1100 x 1000 of ink packs to more than 1 MB: row offsets pass 16 bits and the block's limit
  // is counted in pages.
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(1100, 1000));
  bitmap.Clear(3);
  bitmap.Bar(100, 100, 119, 899, 0);
  Bytes picture = PixelsOf(bitmap);
  uint16_t image = Pack(bitmap, 0, 0, 1099, 999);
  EXPECT_GT(sys::HugeBytesFrom(HugePtr{0, image}), 1u << 20);
  EXPECT_TRUE(gfx::PackedImageIntact(HugePtr{0, image}));
  bitmap.Clear(0);
  bitmap.PutPacked(0, 0, HugePtr{0, image});
  EXPECT_EQ(PixelsOf(bitmap), picture);
}

TEST(HugeBytesFrom, ExactForEverySizeOfBlock) {
  TestMachine pc;
  for (uint32_t size : {1u, 100u, 65536u, 65537u, 1048576u, 1048577u, 1500000u, 3u << 20}) {
    uint16_t handle = Allocate(size);
    EXPECT_EQ(sys::HugeBytesFrom(HugePtr{0, handle}), size) << size;
    EXPECT_EQ(sys::HugeBytesFrom(HugePtr{size - 1, handle}), 1u) << size;
    EXPECT_EQ(sys::HugeBytesFrom(HugePtr{size, handle}), 0u) << size;
    sys::HugeFree(handle);
  }
  EXPECT_EQ(sys::HugeBytesFrom(HugePtr{0, 0}), 0u);
}

TEST(PutPacked, DropsWhatFallsOutsideTheBitmap) {
  TestMachine pc;
  gfx::Bitmap source;
  ASSERT_TRUE(source.Create(3, 3));
  source.Clear(6);
  uint16_t image = Pack(source, 0, 0, 2, 2);

  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10));
  bitmap.PutPacked(8, 8, HugePtr{0, image});
  Bytes expected(100, 0);
  for (int y = 8; y < 10; ++y) {
    for (int x = 8; x < 10; ++x) expected[y * 10 + x] = 6;
  }
  EXPECT_EQ(PixelsOf(bitmap), expected);  // nothing wrapped to the left edge
  bitmap.PutPacked(10, 0, HugePtr{0, image});
  bitmap.PutPacked(0, 10, HugePtr{0, image});
  bitmap.PutPacked(65535, 65535, HugePtr{0, image});
  EXPECT_EQ(PixelsOf(bitmap), expected);
}

TEST(PutPacked, DamagedImageStopsDrawing) {
  TestMachine pc;
  gfx::Bitmap source;
  ASSERT_TRUE(source.Create(4, 4));
  source.Clear(2);
  uint16_t whole = Pack(source, 0, 0, 3, 3);
  uint32_t size = source.PackedSize(0, 0, 3, 3);
  Bytes bytes = ReadBlock(whole, 0, size);
  EXPECT_EQ(gfx::PackedLength(bytes.data(), size), size);

  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(6, 6));
  // Cut inside the last row's run: the first three rows are drawn, then drawing stops.
  Bytes cut(bytes.begin(), bytes.end() - 2);
  EXPECT_EQ(gfx::PackedLength(cut.data(), uint32_t(cut.size())), 0u);
  uint16_t damaged = BlockWith(cut);
  EXPECT_FALSE(gfx::PackedImageIntact(HugePtr{0, damaged}));
  bitmap.PutPacked(1, 1, HugePtr{0, damaged});
  Bytes expected(36, 0);
  for (int y = 1; y < 4; ++y) {
    for (int x = 1; x < 5; ++x) expected[y * 6 + x] = 2;
  }
  EXPECT_EQ(PixelsOf(bitmap), expected);

  // A row table that promises more rows than the block holds, runs that claim more pixels,
  // a block too short for a row table, an address past the block's end.
  bitmap.Clear(0);
  Bytes manyRows = {0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 1, 0, 0, 0xFF, 0xFF, 9};
  Bytes longRun = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 200, 0, 9, 9};
  for (const Bytes& broken : {manyRows, longRun, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 2}}) {
    bitmap.PutPacked(0, 0, HugePtr{0, BlockWith(broken)});
  }
  bitmap.PutPacked(0, 0, HugePtr{size, whole});
  EXPECT_EQ(PixelsOf(bitmap), Bytes(36, 0));
}

// What drawing a packed image must give: each run's pixels, stored zeros too, where they fall
// on a width x height picture.
void PlotRuns(const Bytes& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
              Bytes& picture) {
  gfx::ForEachPackedRun(image.data(), uint32_t(image.size()),
                        [&](uint32_t row, uint32_t column, const uint8_t* pixels, uint16_t count) {
                          for (uint32_t i = 0; i < count; ++i) {
                            if (x + column + i < width && y + row < height) {
                              picture[(y + row) * width + x + column + i] = pixels[i];
                            }
                          }
                          return true;
                        });
}

// Images drawn again and again are drawn from a decoded copy: it must give what walking the
// runs gives, at the edges, for images too wide to keep decoded, for runs that carry stored
// zeros, and for an image whose bytes changed since it was last drawn.
TEST(PutPacked, DrawingTheSameImageAgainGivesWhatItsRunsSay) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(50, 30));
  uint32_t seed = 7;
  std::vector<Bytes> images;
  for (uint32_t width : {1u, 7u, 8u, 9u, 17u, 32u, 33u, 40u}) {
    std::vector<uint8_t> pixels(width * 12);
    for (uint8_t& pixel : pixels) {
      seed = seed * 1103515245 + 12345;
      pixel = (seed >> 16) % 3 == 0 ? 0 : uint8_t(1 + (seed >> 20) % 255);
    }
    images.push_back(gfx::PackPixels(pixels.data(), width, 12, width));
  }
  // One row: skip 1, then the run 5, 0, 7 (its 0 is drawn).
  images.push_back({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 1, 0, 3, 0, 5, 0, 7});
  const std::vector<std::pair<uint16_t, uint16_t>> places = {{0, 0}, {45, 3}, {10, 25}, {49, 29}};
  for (const Bytes& image : images) {
    uint16_t block = BlockWith(image);
    for (int pass = 0; pass < 2; ++pass) {  // the first draw, then the kept one
      for (auto [x, y] : places) {
        SCOPED_TRACE("image " + std::to_string(image.size()) + " bytes at " + std::to_string(x) +
                     ", " + std::to_string(y));
        bitmap.Clear(99);
        Bytes expected(50 * 30, 99);
        PlotRuns(image, x, y, 50, 30, expected);
        bitmap.PutPacked(x, y, HugePtr{0, block});
        EXPECT_EQ(PixelsOf(bitmap), expected);
      }
    }
  }

  // The same block, rewritten in place with other pixels, draws the new ones.
  Bytes first = images.back();
  uint16_t block = BlockWith(first);
  bitmap.Clear(99);
  bitmap.PutPacked(2, 2, HugePtr{0, block});
  Bytes second = first;
  second.back() = 9;
  std::memcpy(sys::HugeWritable(HugePtr{0, block}, uint32_t(second.size())), second.data(),
              second.size());
  bitmap.PutPacked(2, 2, HugePtr{0, block});
  Bytes expected(50 * 30, 99);
  PlotRuns(second, 2, 2, 50, 30, expected);
  EXPECT_EQ(PixelsOf(bitmap), expected);
}

TEST(ImageSize, CornersInEitherOrder) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  EXPECT_EQ(bitmap.ImageSize(10, 10, 1, 1), 104u);
  EXPECT_EQ(bitmap.ImageSize(1, 1, 10, 10), 104u);
  EXPECT_EQ(bitmap.ImageSize(-5, 3, 5, 3), 15u);
}

TEST(RawImage, GetImageAndPutImageRoundTrip) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(16, 12));
  Paint(bitmap, 7);
  uint32_t size = bitmap.ImageSize(9, 8, 2, 3);
  uint16_t buffer = Allocate(size);
  bitmap.GetImage(9, 8, 2, 3, HugePtr{0, buffer});
  EXPECT_EQ(ReadBlock(buffer, 0, 4), (Bytes{8, 0, 6, 0}));

  gfx::Bitmap copy;
  ASSERT_TRUE(copy.Create(16, 12));
  copy.PutImage(5, 4, HugePtr{0, buffer});
  for (uint16_t y = 0; y < 12; ++y) {
    for (uint16_t x = 0; x < 16; ++x) {
      bool inside = x >= 5 && x < 13 && y >= 4 && y < 10;
      uint8_t expected = inside ? bitmap.GetPixel(uint16_t(x - 3), uint16_t(y - 1)) : 0;
      ASSERT_EQ(copy.GetPixel(x, y), expected) << x << "," << y;
    }
  }

  // Partly outside: the buffer keeps the requested size, outside pixels read 0.
  uint16_t edge = Allocate(bitmap.ImageSize(14, 10, 17, 11));
  bitmap.GetImage(14, 10, 17, 11, HugePtr{0, edge});
  EXPECT_EQ(ReadBlock(edge, 0, 12),
            (Bytes{4, 0, 2, 0, bitmap.GetPixel(14, 10), bitmap.GetPixel(15, 10), 0, 0,
                   bitmap.GetPixel(14, 11), bitmap.GetPixel(15, 11), 0, 0}));
  copy.Clear(0);
  copy.PutImage(15, 11, HugePtr{0, edge});  // clipped to one pixel
  EXPECT_EQ(copy.GetPixel(15, 11), bitmap.GetPixel(14, 10));
}

TEST(RawImage, GetImageOfTheWhole16BitRangeFaultsAtTheBuffersEnd) {
  // 65536 x 65536 pixels are 4 GB: the size wraps to 0 in 32 bits, and the buffer holds 64.
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(20, 20));
  Paint(bitmap, 5);
  uint16_t buffer = Allocate(64);
  EXPECT_THROW(bitmap.GetImage(0, 0, 65535, 65535, HugePtr{0, buffer}), platform::Fault);
  EXPECT_THROW(bitmap.GetImage(65535, 65535, 0, 0, HugePtr{0, buffer}), platform::Fault);
  // A buffer that starts high in the address range may not wrap around to its start.
  EXPECT_THROW(bitmap.GetImage(0, 0, 0, 65535, HugePtr{0xFFFFFFF0u, buffer}), platform::Fault);
}

TEST(CopyRect, CopiesRowsAndCutsToBothBitmaps) {
  TestMachine pc;
  gfx::Bitmap source;
  ASSERT_TRUE(source.Create(20, 15));
  Paint(source, 3);
  gfx::Bitmap dest;
  ASSERT_TRUE(dest.Create(12, 10));
  dest.CopyRect(2, 3, source, 5, 4, 9, 8);
  for (uint16_t y = 0; y < 10; ++y) {
    for (uint16_t x = 0; x < 12; ++x) {
      bool inside = x >= 2 && x <= 6 && y >= 3 && y <= 7;
      uint8_t expected = inside ? source.GetPixel(uint16_t(x + 3), uint16_t(y + 1)) : 0;
      ASSERT_EQ(dest.GetPixel(x, y), expected) << x << "," << y;
    }
  }

  // Beyond the destination's and the source's edges: cut, never outside either block.
  dest.Clear(0);
  dest.CopyRect(9, 8, source, 17, 12, 60000, 60000);
  for (uint16_t y = 0; y < 10; ++y) {
    for (uint16_t x = 0; x < 12; ++x) {
      bool inside = x >= 9 && y >= 8;
      uint8_t expected = inside ? source.GetPixel(uint16_t(x + 8), uint16_t(y + 4)) : 0;
      ASSERT_EQ(dest.GetPixel(x, y), expected) << x << "," << y;
    }
  }

  Bytes before = PixelsOf(dest);
  dest.CopyRect(0, 0, source, 0, 5, 10, 4);  // Y1 > Y2
  dest.CopyRect(12, 0, source, 0, 0, 5, 5);
  EXPECT_EQ(PixelsOf(dest), before);
}

TEST(CopyRect, NothingFromTheScreen) {
  TestMachine pc;
  gfx::StartGraphicsUnit();
  // NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): a guard of this test only
  struct ForgetTheWindow {
    ~ForgetTheWindow() { gfx::FrameSel = 0; }
  } forget;
  gfx::Bitmap screen;  // stands for the screen: its pixels are the video window
  screen.PixelSel = gfx::FrameSel;
  screen.Kind = gfx::KindScreen;
  screen.Width = 320;
  screen.MaxX = 319;
  screen.MaxY = 199;
  for (uint32_t i = 0; i < gfx::MaxRows; ++i) screen.RowStart[i] = i * 320;
  gfx::Bitmap dest;
  ASSERT_TRUE(dest.Create(10, 10));
  dest.CopyRect(0, 0, screen, 0, 0, 9, 9);
  EXPECT_EQ(PixelsOf(dest), Bytes(100, 0));
  EXPECT_FALSE(screen.Create(10, 10));
  screen.Free();
  EXPECT_EQ(screen.PixelSel, gfx::FrameSel);
  screen.PixelSel = 0;  // not ours to release
}

// Composed operations reach a derived bitmap's own operations through the virtual table.
class PatternBitmap : public gfx::Bitmap {
 public:
  int Reads = 0;
  uint8_t GetPixel(uint16_t x, uint16_t y) override {
    ++Reads;
    return (x + y) % 3 == 0 ? uint8_t(x + 1) : 0;
  }
};

TEST(PackImage, ReadsThroughTheVirtualGetPixel) {
  TestMachine pc;
  PatternBitmap pattern;  // no pixel block at all: only its GetPixel knows the picture
  uint32_t size = pattern.PackedSize(0, 0, 5, 2);
  EXPECT_EQ(pattern.Reads, 18);
  uint16_t image = Allocate(size);
  pattern.PackImage(0, 0, 5, 2, image);
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(6, 3));
  bitmap.PutPacked(0, 0, HugePtr{0, image});
  for (uint16_t y = 0; y < 3; ++y) {
    for (uint16_t x = 0; x < 6; ++x) EXPECT_EQ(bitmap.GetPixel(x, y), pattern.GetPixel(x, y));
  }
}

}  // namespace
