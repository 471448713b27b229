// The screen tests' pixel comparison: what its failure says and the difference picture it
// leaves, since a screen test that fails is read through them.
#include "support/pixel_compare.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

using testing_support::SamePixels;
using testing_support::ViewOf;

// Points MARZIPLEX_BUILD, where the difference pictures go, at a scratch folder for a while.
class ScratchBuild {
 public:
  ScratchBuild() {
    const char* build = std::getenv("MARZIPLEX_BUILD");
    if (build != nullptr) saved_ = build;
    ::setenv("MARZIPLEX_BUILD", dir_.Path().c_str(), 1);
  }
  ~ScratchBuild() {
    if (saved_.empty()) {
      ::unsetenv("MARZIPLEX_BUILD");
    } else {
      ::setenv("MARZIPLEX_BUILD", saved_.c_str(), 1);
    }
  }
  ScratchBuild(const ScratchBuild&) = delete;
  ScratchBuild& operator=(const ScratchBuild&) = delete;
  const testing_support::TempDir& Dir() const { return dir_; }

 private:
  testing_support::TempDir dir_;
  std::string saved_;
};

gfx::PngPalette Greys() {
  gfx::PngPalette palette{};
  for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return palette;
}

TEST(SamePixels, NamesTheFirstDifferenceBothColoursTheCountAndThePicture) {
  ScratchBuild build;
  // 4 x 3 pixels at (10, 20) of the screen; (11, 20) and (13, 22) differ.
  const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> actual = expected;
  actual[1] = 200;
  actual[11] = 0;
  testing::AssertionResult same =
      SamePixels(ViewOf(expected, 4, Greys(), 10, 20), ViewOf(actual, 4, Greys(), 10, 20));
  ASSERT_FALSE(same);
  const std::string picture =
      (build.Dir().Path() / "test-output" /
       "SamePixels.NamesTheFirstDifferenceBothColoursTheCountAndThePicture-diff.png")
          .string();
  EXPECT_EQ(std::string(same.message()),
            "2 of the 4 x 3 pixels from (10, 20) differ; the first at (11, 20): expected 2 "
            "(#020202), actual 200 (#C8C8C8)\ndifference picture: " +
                picture);

  // The differing pixels in the bright entry, the others in dimmed greys by their lightness.
  gfx::IndexedImage diff;
  std::string error;
  ASSERT_TRUE(gfx::ReadIndexedPng(picture, diff, error)) << error;
  EXPECT_EQ(diff.Width, 4u);
  EXPECT_EQ(diff.Height, 3u);
  EXPECT_EQ(diff.Palette[diff.Pixels[1]], (gfx::Rgb{255, 0, 255}));
  EXPECT_EQ(diff.Palette[diff.Pixels[11]], (gfx::Rgb{255, 0, 255}));
  EXPECT_LT(diff.Palette[diff.Pixels[0]].Red, diff.Palette[diff.Pixels[10]].Red);
  EXPECT_LE(diff.Palette[diff.Pixels[10]].Red, 255 / 3);
  EXPECT_EQ(diff.Palette[diff.Pixels[10]].Red, diff.Palette[diff.Pixels[10]].Blue);

  // A second difference in the same test gets a picture of its own.
  EXPECT_NE(
      std::string(SamePixels(ViewOf(expected, 4), ViewOf(actual, 4)).message()).find("-diff-2.png"),
      std::string::npos);
}

TEST(SamePixels, SizesThatDifferAreSaidAndTheSamePixelsPass) {
  ScratchBuild build;
  const std::vector<uint8_t> pixels(12, 7);
  EXPECT_EQ(std::string(SamePixels(ViewOf(pixels, 4), ViewOf(pixels, 3)).message()),
            "the pictures differ in size: expected 4 x 3 pixels, actual 3 x 4");
  EXPECT_TRUE(SamePixels(ViewOf(pixels, 4), ViewOf(pixels, 4)));
  EXPECT_FALSE(std::filesystem::exists(build.Dir().Path() / "test-output"));
}

}  // namespace
