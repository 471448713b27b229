#include <gtest/gtest.h>

#include "host/scaling.h"

namespace {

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
