// The screen's PutPacked: skips and runs drawn as stored, clipped to the screen, and the
// window moved once per row wherever a row crosses a bank, on every card.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/packed_image.h"
#include "platform/virtual_host.h"
#include "screen/screen_machine.h"

namespace {

using testing_support::CardCase;
using testing_support::CardCases;
using testing_support::Moves;
using testing_support::ScreenMachine;

std::vector<uint8_t> SkipThenZeroRun() {
  return {0, 0, 0, 0, 2, 0, 0, 0,  // header
          2, 0,                    // row table: one row
          1, 1, 0, 2, 0, 0, 7};    // one run: skip 1, count 2, pixels 0 and 7
}

uint16_t BlockHolding(const std::vector<uint8_t>& bytes) {
  uint16_t block = 0;
  sys::HugeAlloc(block, int32_t(bytes.size()));
  std::memcpy(sys::HugeWritable(sys::HugePtr{0, block}, uint32_t(bytes.size())), bytes.data(),
              bytes.size());
  return block;
}

TEST(VesaScreen, PutPackedSkipsLeaveThePixelAndZeroPixelsOfARunAreDrawn) {
  ScreenMachine pc("vbe2");
  pc.Screen->SetMode(0x101);
  pc.Screen->Bar(0, 0, 20, 20, 4);
  uint16_t block = BlockHolding(SkipThenZeroRun());
  pc.Screen->PutPacked(10, 10, sys::HugePtr{0, block});
  EXPECT_EQ(pc.VramAt(10, 10), 4);
  EXPECT_EQ(pc.VramAt(11, 10), 0);
  EXPECT_EQ(pc.VramAt(12, 10), 7);
  EXPECT_EQ(pc.VramAt(13, 10), 4);
  sys::HugeFree(block);

  std::vector<uint8_t> noRows = SkipThenZeroRun();
  noRows[8] = 0;  // a first table entry of 0: no rows
  block = BlockHolding(noRows);
  pc.Screen->PutPacked(10, 11, sys::HugePtr{0, block});
  EXPECT_EQ(pc.VramAt(12, 11), 4);
  sys::HugeFree(block);
}

TEST(VesaScreen, PutPackedDropsWhatFallsOffTheScreenAndStopsAtTheEndOfItsBlock) {
  ScreenMachine pc("vbe2");
  gfx::VesaScreen& screen = *pc.Screen;
  screen.SetMode(0x101);
  // A 4 x 3 glyph with every pixel set, put two columns and two rows from the corner.
  std::vector<uint8_t> pixels(12);
  for (int i = 0; i < 12; ++i) pixels[i] = uint8_t(i + 1);
  std::vector<uint8_t> glyph = gfx::PackPixels(pixels.data(), 4, 3, 4);
  uint16_t block = BlockHolding(glyph);
  screen.PutPacked(638, 478, sys::HugePtr{0, block});
  EXPECT_EQ(pc.VramAt(638, 478), 1);
  EXPECT_EQ(pc.VramAt(639, 478), 2);
  EXPECT_EQ(pc.VramAt(638, 479), 5);
  EXPECT_EQ(pc.VramAt(639, 479), 6);
  const uint8_t* vram = pc.Vram();
  EXPECT_EQ(vram[479 * 640 + 0], 0);  // no wrap into the next row
  EXPECT_EQ(vram[480 * 640 + 0], 0);  // nothing below the screen
  EXPECT_EQ(vram[480 * 640 + 638], 0);
  sys::HugeFree(block);

  // Cut off inside the second row's run (each row: a count, a skip, a length, 4 pixels):
  // the first row is drawn, then the drawing stops.
  std::vector<uint8_t> cut(glyph.begin(), glyph.end() - 9 - 2);
  block = BlockHolding(cut);
  screen.PutPacked(100, 100, sys::HugePtr{0, block});
  EXPECT_EQ(pc.VramAt(103, 100), 4);
  EXPECT_EQ(pc.VramAt(100, 101), 0);
  sys::HugeFree(block);
}

// One packed row (skip, then a run of count pixels 1, 2, 3...) and an empty second row.
std::vector<uint8_t> OneRun(uint16_t skip, uint16_t count) {
  std::vector<uint8_t> image = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 9, 0, 1};
  image.insert(image.end(), {uint8_t(skip), uint8_t(skip >> 8), uint8_t(count), 0});
  for (uint16_t i = 0; i < count; ++i) image.push_back(uint8_t(i + 1));
  image.push_back(0);
  image[10] = uint8_t(image.size() - 9);  // the second row's entry, counted from offset 8
  return image;
}

TEST(VesaScreen, PutPackedMovesTheWindowOncePerRowWhereverTheRowCrosses) {
  // At 640 x 480 bank 1 starts at row 102, column 256; (250, 102) is offset 65530.
  struct Case {
    const char* What;
    uint16_t X, Y, Skip, Count;
  };
  const Case cases[] = {
      {"a run across the end of the window", 250, 102, 0, 10},
      {"a run ending exactly at the end", 250, 102, 0, 6},
      {"a skip across the end", 250, 102, 10, 2},
      {"a row inside the bank whose step carries", 0, 102, 3, 5},
  };
  for (const CardCase& card : CardCases()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(card.Card) + ": " + c.What);
      ScreenMachine pc(card.Card);
      pc.Screen->SetMode(0x101);
      uint16_t block = BlockHolding(OneRun(c.Skip, c.Count));
      pc.ClearLog();
      pc.Screen->PutPacked(c.X, c.Y, sys::HugePtr{0, block});
      EXPECT_EQ(pc.Log(), Moves(card, {{0, 1}}));
      EXPECT_EQ(pc.Screen->WriteBank, 1);
      uint32_t start = uint32_t(c.Y) * 640 + c.X + c.Skip;
      for (uint16_t i = 0; i < c.Count; ++i) EXPECT_EQ(pc.Vram()[start + i], i + 1);
      EXPECT_EQ(pc.Vram()[start + c.Count], 0);
      sys::HugeFree(block);
    }
  }
}

}  // namespace
