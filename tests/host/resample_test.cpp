#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/resample.h"

namespace {

constexpr uint32_t White = 0xFFFFFFFF, Black = 0xFF000000;

std::vector<uint32_t> Checkerboard(int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = (x + y) % 2 ? White : Black;
  }
  return pixels;
}

std::vector<uint32_t> Resampled(const std::vector<uint32_t>& pixels, int width, int height,
                                int outputWidth, int outputHeight) {
  std::vector<uint32_t> out(size_t(outputWidth) * outputHeight, 0);
  host::AreaResampler resampler;
  resampler.Draw({pixels.data(), width, height, size_t(width)}, outputWidth, outputHeight,
                 {0, 0, outputWidth, outputHeight}, reinterpret_cast<uint8_t*>(out.data()),
                 size_t(outputWidth) * 4);
  return out;
}

// Columns of black and white, one emulated row, resampled across: every device pixel that
// holds no edge is solid, at most one device pixel per edge is blended, and every emulated
// column is resolved: some device pixel within it shows its own colour at least half, so that
// none is averaged away. From twice the size on, each column keeps a solid device pixel.
TEST(Resample, EnlargingResolvesEveryEmulatedColumnWithOneBlendedPixelPerEdge) {
  struct Case {
    int width, outputWidth;
  };
  const Case cases[] = {{8, 20}, {8, 11}, {640, 1081}, {640, 960}, {640, 1440}, {7, 22}, {5, 5}};
  for (const Case& c : cases) {
    std::vector<uint32_t> out = Resampled(Checkerboard(c.width, 1), c.width, 1, c.outputWidth, 1);
    int blended = 0;
    for (uint32_t pixel : out) blended += pixel != White && pixel != Black;
    EXPECT_LE(blended, c.width - 1) << c.width << " into " << c.outputWidth;
    for (int column = 0; column < c.width; ++column) {
      int first = column * c.outputWidth / c.width;
      int end = ((column + 1) * c.outputWidth + c.width - 1) / c.width;
      int strongest = 0;  // how much of the column's own colour its best device pixel shows
      bool solid = false;
      for (int x = first; x < end; ++x) {
        int level = int(out[size_t(x)] & 0xFF);
        int own = column % 2 ? level : 255 - level;
        strongest = std::max(strongest, own);
        solid = solid || own == 255;
      }
      EXPECT_GE(strongest, 128) << "column " << column << " of " << c.width << " into "
                                << c.outputWidth;
      if (c.outputWidth >= 2 * c.width) {
        EXPECT_TRUE(solid) << "column " << column;
      }
    }
  }
}

// Rows go through the same steps as columns: a checkerboard keeps its rows as it keeps its
// columns.
TEST(Resample, RowsAreResolvedAsColumnsAre) {
  std::vector<uint32_t> across = Resampled(Checkerboard(6, 1), 6, 1, 17, 1);
  std::vector<uint32_t> down = Resampled(Checkerboard(1, 6), 1, 6, 1, 17);
  EXPECT_EQ(across, down);
}

// Shrinking averages: no emulated pixel vanishes, each leaves its share in the mean.
TEST(Resample, ShrinkingIsThePlainAreaMean) {
  const std::vector<uint32_t> stripes = {0xFF000000, 0xFFFFFFFF, 0xFF000000,
                                         0xFF000000, 0xFFFFFFFF, 0xFF000000};
  EXPECT_EQ(Resampled(stripes, 3, 2, 1, 1), std::vector<uint32_t>{0xFF555555});
  // 3 columns into 2: the middle column is shared half and half.
  EXPECT_EQ(Resampled({0xFF000000, 0xFF600000, 0xFFC00000}, 3, 1, 2, 1),
            (std::vector<uint32_t>{0xFF200000, 0xFFA00000}));
  std::vector<uint32_t> out = Resampled(Checkerboard(1280, 1024), 1280, 1024, 900, 720);
  for (uint32_t pixel : out) {
    ASSERT_NEAR(int(pixel & 0xFF), 128, 40);  // grey everywhere: no line of one colour left
  }
}

// A part drawn alone is the same as that part of the whole, and a change reaches no further
// than ResampledReach says.
TEST(Resample, APartAndTheReachOfAChange) {
  std::vector<uint32_t> source = Checkerboard(64, 48);
  const int outputWidth = 150, outputHeight = 113;
  std::vector<uint32_t> whole = Resampled(source, 64, 48, outputWidth, outputHeight);
  source[size_t(20) * 64 + 30] ^= 0x00FF0000;
  std::vector<uint32_t> after = Resampled(source, 64, 48, outputWidth, outputHeight);
  host::Placement reach = host::ResampledReach(30, 20, 1, 1, 64, 48, outputWidth, outputHeight);
  for (int y = 0; y < outputHeight; ++y) {
    for (int x = 0; x < outputWidth; ++x) {
      bool inside =
          x >= reach.X && x < reach.X + reach.Width && y >= reach.Y && y < reach.Y + reach.Height;
      size_t at = size_t(y) * outputWidth + x;
      if (!inside) {
        ASSERT_EQ(whole[at], after[at]) << x << "," << y;
      }
    }
  }
  EXPECT_LE(reach.Width, 4);
  std::vector<uint32_t> part(size_t(reach.Width) * reach.Height);
  host::AreaResampler resampler;
  resampler.Draw({source.data(), 64, 48, 64}, outputWidth, outputHeight, reach,
                 reinterpret_cast<uint8_t*>(part.data()), size_t(reach.Width) * 4);
  for (int y = 0; y < reach.Height; ++y) {
    for (int x = 0; x < reach.Width; ++x) {
      EXPECT_EQ(part[size_t(y) * reach.Width + x],
                after[size_t(reach.Y + y) * outputWidth + reach.X + x]);
    }
  }
}

}  // namespace
