/*
 * Checks the wave effect through its two precomputed tables and the pixels it draws. The fixture
 * builds the effect before each test and releases it after, so no test inherits another's phase.
 * One test reads table entries directly; the other renders 65 frames and compares the first with
 * the last, one full cycle of 64 apart.
 */
#include "app/wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/pixel_compare.h"
#include "support/test_machine.h"

namespace {

std::vector<uint8_t> Pixels(app::WaveEffect& effect) {
  // Filled row by row, so pixel (x, y) is at y * WaveWidth + x; the checks on whole frames rely on
  // that order.
  std::vector<uint8_t> pixels;
  for (uint16_t y = 0; y < app::WaveHeight; ++y) {
    for (uint16_t x = 0; x < app::WaveWidth; ++x) pixels.push_back(effect.GetPixel(x, y));
  }
  return pixels;
}

class Wave : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here makes GoogleTest skip the test body, so no test reads tables that
    // were not built; TearDown still runs.
    effect.Init();
    ASSERT_TRUE(effect.Ready);
  }
  void TearDown() override { effect.Done(); }
  uint8_t WaveAt(int phase, int radius) const {
    return effect.WaveTable[size_t(phase) * app::WaveRadii + size_t(radius)];
  }
  uint8_t RadiusAt(int k, int i) const {
    return effect.RadiusMap[size_t(k) * app::WaveColumns + size_t(i)];
  }
  testing_support::TestMachine pc;
  app::WaveEffect effect;
};

TEST_F(Wave, TablesHoldTheirTellingEntries) {
  std::vector<uint8_t> phase0, phase16;
  for (int r = 0; r < 10; ++r) {
    phase0.push_back(WaveAt(0, r));
    phase16.push_back(WaveAt(16, r));
  }
  EXPECT_EQ(phase0, (std::vector<uint8_t>{150, 150, 150, 150, 150, 151, 151, 151, 151, 151}));
  EXPECT_EQ(phase16, std::vector<uint8_t>(10, 100));
  EXPECT_EQ(WaveAt(32, 0), 50);
  for (int a = 0; a < app::WavePhases; ++a) EXPECT_EQ(WaveAt(a, 127), 100) << a;
  auto first = [&](auto better) {
    size_t at = 0;
    // The comparisons passed in are strict, so among equal entries the earliest index wins and the
    // expected positions are unique.
    for (size_t i = 1; i < effect.WaveTable.size(); ++i) {
      if (better(effect.WaveTable[i], effect.WaveTable[at])) at = i;
    }
    return at;
  };
  size_t lowest = first([](uint8_t a, uint8_t b) { return a < b; });
  size_t highest = first([](uint8_t a, uint8_t b) { return a > b; });
  EXPECT_EQ(effect.WaveTable[lowest], 44);
  // Phase 33, radius 26: 33 * 128 + 26 = 4250. The peak sits at phase 1 with the same radius, 32
  // phases or half a cycle away.
  EXPECT_EQ(lowest, size_t(33 * 128 + 26));
  EXPECT_EQ(effect.WaveTable[highest], 156);
  EXPECT_EQ(highest, size_t(1 * 128 + 26));

  std::vector<uint8_t> rowStart, rowEnd, column;
  for (int i = 0; i < 10; ++i) rowStart.push_back(RadiusAt(0, i));
  for (int i = 276; i < 280; ++i) rowEnd.push_back(RadiusAt(0, i));
  for (int k = 0; k < 7; ++k) column.push_back(RadiusAt(k, 0));
  EXPECT_EQ(rowStart, (std::vector<uint8_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_EQ(rowEnd, (std::vector<uint8_t>{126, 126, 127, 127}));
  EXPECT_EQ(column, (std::vector<uint8_t>{0, 4, 8, 12, 16, 20, 25}));
  for (int i = 0; i < app::WaveColumns; ++i) EXPECT_EQ(RadiusAt(31, i), 127) << i;
}

// The wave's colours, the blue ramp 64 to 127 with 127 nearest, are written out to pin the
// design: the program sets those palette entries by number, with no constant that names them.
TEST_F(Wave, FramesAreMirroredStayBelowRow68AndRepeatEvery64) {
  effect.RenderFrame();
  EXPECT_EQ(effect.Phase, 1);
  std::vector<uint8_t> first = Pixels(effect);
  for (uint16_t y = 0; y < app::WaveHeight; ++y) {
    // Columns 0 to 279 meet 559 down to 280, so half the width covers every pair.
    for (uint16_t x = 0; x < 280; ++x) {
      ASSERT_EQ(effect.GetPixel(x, y), effect.GetPixel(uint16_t(559 - x), y)) << x << "," << y;
    }
  }
  EXPECT_TRUE(
      std::all_of(first.begin(), first.begin() + 68 * 560, [](uint8_t p) { return p == 0; }));
  EXPECT_TRUE(std::all_of(first.begin(), first.end(),
                          [](uint8_t p) { return p == 0 || (p >= 64 && p <= 127); }));
  EXPECT_EQ(effect.GetPixel(280, 199), 127);  // the nearest row is the brightest

  effect.RenderFrame();
  EXPECT_NE(Pixels(effect), first);  // the waves move, and what they left is erased
  // Two frames are drawn already; 63 more make 65, and 65 modulo 64 brings the phase back to 1.
  for (int frame = 0; frame < 63; ++frame) effect.RenderFrame();
  EXPECT_EQ(effect.Phase, 1);
  EXPECT_TRUE(testing_support::SamePixels(testing_support::ViewOf(first, app::WaveWidth),
                                          testing_support::ViewOf(Pixels(effect), app::WaveWidth)));
}

}  // namespace
