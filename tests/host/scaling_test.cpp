/*
 * Pins the arithmetic that places an emulated frame in a space, with tables of sizes and
 * hand-worked results. FitFrame gets the most cases: it turns the space into device pixels, picks
 * whole pixels or resampling, and returns a centred place with its scale. LimitingSideShare then
 * measures such a fit, while ChooseWindowScale and Letterbox are checked on their own, as they
 * follow different rules for the same sizes. The cases share no state, so a new row can go
 * anywhere in its table.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "host/scaling.h"
#include "support/host_printers.h"

namespace {

// The 90% is measured on the side that limits the picture. In 1422x2000 the width limits: 1280 /
// 1422 is 0.9001, so factor 2 stays, centred at (1422 - 1280) / 2 = 71. One pixel more gives
// 0.8995, and the picture is stretched to 1423 wide and 1423 * 480 / 640 = 1067 high.
TEST(Scaling, OneRuleKeepsWholePixelsWhenTheyFillNinetyPercentAndResamplesOtherwise) {
  using host::Scaling;
  struct Case {
    const char* what = "";
    int frameWidth = 0, frameHeight = 0, spaceWidth = 0, spaceHeight = 0;
    double density = 1;
    Scaling scaling = Scaling::Fill;
    // Place, scale, then the resampled flag, which rows with whole pixels or no picture leave out.
    // An enlarging resample expects the next whole factor up: 1440 / 640 is 2.25, so 3. A
    // shrinking one expects 1.
    host::Fit fit;
  };
  // Space sizes are multiplied by the density and cut to whole pixels before fitting: 412 * 2.625
  // = 1081.5 becomes 1081, and 1081 * 480 / 640 = 810.75 becomes 810. Input that gives no usable
  // size yields an empty place at scale 1.
  const Case cases[] = {
      {"whole 2 fills the space", 640, 480, 1280, 960, 1, Scaling::Fill, {{0, 0, 1280, 960}, 2}},
      {"whole 2 fills 98% of the width",
       640,
       480,
       1300,
       1000,
       1,
       Scaling::Fill,
       {{10, 20, 1280, 960}, 2}},
      {"at exactly 90% whole pixels stay",
       640,
       480,
       1422,
       2000,
       1,
       Scaling::Fill,
       {{71, 520, 1280, 960}, 2}},
      {"just under 90%: resampled from 3",
       640,
       480,
       1423,
       2000,
       1,
       Scaling::Fill,
       {{0, 466, 1423, 1067}, 3, true}},
      {"1080p: 960 of 1080 rows is too few",
       640,
       480,
       1920,
       1080,
       1,
       Scaling::Fill,
       {{240, 0, 1440, 1080}, 3, true}},
      {"720p: scale 1 would use two thirds",
       640,
       480,
       1280,
       720,
       1,
       Scaling::Fill,
       {{160, 0, 960, 720}, 2, true}},
      {"mode 107 on 720p shrinks by area",
       1280,
       1024,
       1280,
       720,
       1,
       Scaling::Fill,
       {{190, 0, 900, 720}, 1, true}},
      {"mode 105 in a 1024x732 stage shrinks",
       1024,
       768,
       1024,
       732,
       1,
       Scaling::Fill,
       {{24, 0, 976, 732}, 1, true}},
      {"a phone counts device pixels",
       640,
       480,
       412,
       800,
       2.625,
       Scaling::Fill,
       {{0, 645, 1081, 810}, 2, true}},
      {"a tablet at 2x", 640, 480, 768, 990, 2, Scaling::Fill, {{0, 414, 1536, 1152}, 3, true}},
      {"whole pixels asked for: scale 1 on 720p",
       640,
       480,
       1280,
       720,
       1,
       Scaling::WholePixels,
       {{320, 120, 640, 480}, 1}},
      {"whole pixels asked for in too small a space: shrunk",
       640,
       480,
       320,
       480,
       1,
       Scaling::WholePixels,
       {{0, 120, 320, 240}, 1, true}},
      {"no frame", 0, 0, 1280, 720, 1, Scaling::Fill, {{}, 1}},
      {"no space", 640, 480, 0, 720, 1, Scaling::Fill, {{}, 1}},
      {"a space too large to count", 640, 480, INT_MAX, INT_MAX, 1000, Scaling::Fill, {{}, 1}},
      {"a density that is no number",
       640,
       480,
       1280,
       720,
       std::numeric_limits<double>::quiet_NaN(),
       Scaling::Fill,
       {{}, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::FitFrame(c.frameWidth, c.frameHeight, c.spaceWidth, c.spaceHeight, c.density,
                             c.scaling),
              c.fit)
        << c.what;
  }
}

TEST(Scaling, ThePhoneUsesNearlyAllOfItsWidth) {
  host::Fit fit = host::FitFrame(640, 480, 1081, 2100);
  EXPECT_GT(host::LimitingSideShare(fit, 640, 480, 1081, 2100), 0.999);
  // Height limits here: 480 of 720 rows is a larger share than 640 of 1280 columns, so the share
  // is two thirds and not one half.
  fit = host::FitFrame(640, 480, 1280, 720, 1, host::Scaling::WholePixels);
  EXPECT_NEAR(host::LimitingSideShare(fit, 640, 480, 1280, 720), 480.0 / 720, 1e-9);
}

// Both sides must fit, and the result never drops below 1 in these cases, even for an empty frame
// or an unknown desktop. The last 640x480 row just misses factor 2, as 90% of 1422 is 1279.8,
// short of 1280.
TEST(Scaling, WindowScaleIsTheLargestWholeFactorWithinNinetyPercentOfTheDesktop) {
  struct Case {
    int frameWidth, frameHeight, desktopWidth, desktopHeight, scale;
  };
  const Case cases[] = {
      {640, 480, 1920, 1080, 2},    // 1280x960 fits 1728x972
      {640, 480, 1280, 1024, 1},    // 1280 is more than 90% of 1280
      {640, 480, 3840, 2160, 4},    // height decides: 1944 / 480
      {800, 600, 1920, 1080, 1},    // 1600x1200 is too tall
      {1280, 1024, 1920, 1080, 1},  // larger than the desktop: still 1
      {640, 480, 0, 0, 1},          // no desktop size known
      {640, 480, 1423, 1067, 2},    // exactly 90%: 1280x960 fits
      {640, 480, 1422, 1067, 1},   {0, 0, 1920, 1080, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ChooseWindowScale(c.frameWidth, c.frameHeight, c.desktopWidth, c.desktopHeight),
              c.scale)
        << c.frameWidth << "x" << c.frameHeight << " on " << c.desktopWidth << "x"
        << c.desktopHeight;
  }
}

// Letterbox has no 90% rule: in 1920x1080 it keeps factor 2 with bars, where FitFrame resamples to
// 1440x1080. Only an output smaller than the frame gets a fractional scale, and a side that would
// round to nothing stays at 1, as in the 1x1 row.
TEST(Scaling, LetterboxCentresTheLargestWholeMultiple) {
  struct Case {
    int frameWidth = 0, frameHeight = 0, outputWidth = 0, outputHeight = 0;
    host::Placement place;
  };
  const Case cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {640, 480, 1280, 960, {0, 0, 1280, 960}},
      {640, 480, 1920, 1080, {320, 60, 1280, 960}},  // after a resize: bars all round
      {640, 480, 2560, 1920, {0, 0, 2560, 1920}},    // a HiDPI drawable of twice the size
      {640, 480, 1300, 2000, {10, 520, 1280, 960}},
      {640, 480, 320, 480, {0, 120, 320, 240}},  // smaller than the frame: shrunk to fit
      {640, 480, 640, 240, {160, 0, 320, 240}},
      {640, 480, 1, 1, {0, 0, 1, 1}},
      {640, 480, 0, 480, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::Letterbox(c.frameWidth, c.frameHeight, c.outputWidth, c.outputHeight), c.place)
        << c.outputWidth << "x" << c.outputHeight;
  }
}

}  // namespace
