/*
 * Checks the life of a bitmap's pixel block: which sizes Create accepts, what the fields, row
 * table and pixels hold afterwards, and when the block is given back. Each test sets up a
 * TestMachine before touching a bitmap, since the blocks are counted in the emulated PC's memory
 * manager; comparing counts taken before and after shows a block left over.
 */
#include "gfx/bitmap.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;

size_t Blocks() { return platform::Pc().Mem().BlocksInUse(); }

TEST(BitmapCreate, HeightLimitIsTheRowTable) {
  TestMachine pc;
  gfx::Bitmap tall;
  EXPECT_TRUE(tall.Create(640, 1200));
  EXPECT_EQ(tall.MaxY, 1199);
  EXPECT_EQ(tall.GetPixel(639, 1199), 0);

  size_t before = Blocks();
  gfx::Bitmap tooTall;
  // One row more than the 1200 accepted above. A refused Create must leave no block behind and the
  // bitmap still marked empty.
  EXPECT_FALSE(tooTall.Create(640, 1201));
  EXPECT_EQ(Blocks(), before);
  EXPECT_EQ(tooTall.PixelSel, 0);
  EXPECT_EQ(tooTall.Kind, gfx::KindEmpty);
}

TEST(BitmapCreate, EmptySizesAreRefused) {
  TestMachine pc;
  size_t before = Blocks();
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {0, 0}}) {
    gfx::Bitmap bitmap;
    EXPECT_FALSE(bitmap.Create(uint16_t(w), uint16_t(h))) << w << "x" << h;
    EXPECT_EQ(Blocks(), before);
    // Nothing draws into it: every point lies outside.
    bitmap.PutPixel(0, 0, 7);
    bitmap.Bar(0, 0, 5, 5, 7);
    bitmap.Line(0, 0, 5, 5, 7);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0);
  }
}

TEST(BitmapCreate, RowStartCoversAllRowsAndPixelsStartAtZero) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(37, 10));
  // The table is filled for all MaxRows entries, not just the 10 rows in use: entry 10 holds 370,
  // the offset just past the last pixel.
  for (uint32_t i = 0; i < gfx::MaxRows; ++i) ASSERT_EQ(bitmap.RowStart[i], i * 37) << i;
  EXPECT_EQ(bitmap.Width, 37);
  EXPECT_EQ(bitmap.Height, 10);
  EXPECT_EQ(bitmap.MaxX, 36);
  EXPECT_EQ(bitmap.MaxY, 9);
  EXPECT_EQ(bitmap.Kind, gfx::KindOwning);
  for (uint16_t y = 0; y < 10; ++y) {
    for (uint16_t x = 0; x < 37; ++x) ASSERT_EQ(bitmap.GetPixel(x, y), 0);
  }
}

TEST(BitmapLifecycle, CreateFreeAndDone) {
  TestMachine pc;
  size_t before = Blocks();
  {
    gfx::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(20, 10));
    bitmap.PutPixel(3, 3, 9);
    uint16_t block = bitmap.PixelSel;
    EXPECT_FALSE(bitmap.Create(50, 50));  // already owns a block: kept as it is
    EXPECT_EQ(bitmap.PixelSel, block);
    EXPECT_EQ(bitmap.Width, 20);
    EXPECT_EQ(bitmap.GetPixel(3, 3), 9);

    bitmap.Free();
    EXPECT_EQ(bitmap.PixelSel, 0);
    EXPECT_EQ(bitmap.Kind, gfx::KindEmpty);
    EXPECT_EQ(bitmap.Width, 0);
    EXPECT_EQ(bitmap.MaxY, 0);
    EXPECT_EQ(Blocks(), before);
    bitmap.Free();  // harmless
    EXPECT_EQ(Blocks(), before);

    // Free leaves the object reusable, so Create succeeds here where the same call was refused
    // while a block was owned.
    EXPECT_TRUE(bitmap.Create(50, 50));
    EXPECT_EQ(Blocks(), before + 1);
  }
  EXPECT_EQ(Blocks(), before);  // Done released it
  { gfx::Bitmap empty; }        // Done on an empty bitmap releases nothing
  EXPECT_EQ(Blocks(), before);
}

}  // namespace
