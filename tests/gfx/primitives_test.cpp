#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <utility>
#include <vector>

#include "gfx/bitmap.h"
#include "support/test_machine.h"

namespace {

using testing_support::TestMachine;
using Points = std::vector<std::pair<int, int>>;

// The points of the bitmap that are not 0, row by row.
Points Drawn(gfx::Bitmap& bitmap) {
  Points points;
  for (uint16_t y = 0; y <= bitmap.MaxY; ++y) {
    for (uint16_t x = 0; x <= bitmap.MaxX; ++x) {
      if (bitmap.GetPixel(x, y) != 0) points.emplace_back(x, y);
    }
  }
  return points;
}

Points Sorted(Points points) {
  std::sort(points.begin(), points.end(), [](auto a, auto b) {
    return std::pair(a.second, a.first) < std::pair(b.second, b.first);
  });
  return points;
}

// Records the lines that ClipLine hands on, instead of drawing them.
class LineRecorder : public gfx::Bitmap {
 public:
  struct Call {
    int X1, Y1, X2, Y2;
    bool operator==(const Call&) const = default;
    friend void PrintTo(const Call& call, std::ostream* os) {
      *os << "line (" << call.X1 << ", " << call.Y1 << ") to (" << call.X2 << ", " << call.Y2
          << ")";
    }
  };
  std::vector<Call> Lines;
  void Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) override {
    Lines.push_back({x1, y1, x2, y2});
    Bitmap::Line(x1, y1, x2, y2, color);
  }
};

TEST(PutPixel, DrawsInsideOnly) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(20, 10));
  bitmap.PutPixel(19, 9, 7);
  EXPECT_EQ(bitmap.GetPixel(19, 9), 7);
  for (auto [x, y] : {std::pair{20, 0}, {65535, 0}, {0, 10}, {0, 65535}, {20, 10}}) {
    bitmap.PutPixel(uint16_t(x), uint16_t(y), 7);
    EXPECT_EQ(bitmap.GetPixel(uint16_t(x), uint16_t(y)), 0) << x << "," << y;
  }
  EXPECT_EQ(Drawn(bitmap), (Points{{19, 9}}));
}

TEST(Clear, FillsEveryPixel) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(13, 7));  // odd width
  bitmap.Clear(5);
  for (uint16_t y = 0; y < 7; ++y) {
    for (uint16_t x = 0; x < 13; ++x) ASSERT_EQ(bitmap.GetPixel(x, y), 5);
  }
}

TEST(Bar, CornersInAnyOrderAndClippedToTheBitmap) {
  TestMachine pc;
  gfx::Bitmap a, b;
  ASSERT_TRUE(a.Create(20, 20));
  ASSERT_TRUE(b.Create(20, 20));
  a.Bar(10, 10, 5, 5, 7);
  b.Bar(5, 5, 10, 10, 7);
  EXPECT_EQ(Drawn(a), Drawn(b));
  EXPECT_EQ(Drawn(a).size(), 36u);

  gfx::Bitmap one;
  ASSERT_TRUE(one.Create(20, 20));
  one.Bar(3, 4, 3, 4, 7);
  EXPECT_EQ(Drawn(one), (Points{{3, 4}}));

  // Partly outside: only the part inside is filled; wholly outside: nothing.
  gfx::Bitmap edge;
  ASSERT_TRUE(edge.Create(20, 20));
  edge.Bar(18, 17, 500, 60000, 7);
  EXPECT_EQ(Drawn(edge), (Points{{18, 17}, {19, 17}, {18, 18}, {19, 18}, {18, 19}, {19, 19}}));
  edge.Clear(0);
  edge.Bar(20, 0, 30, 5, 7);
  edge.Bar(0, 20, 5, 65535, 7);
  EXPECT_TRUE(Drawn(edge).empty());
}

TEST(Line, PixelsDependOnTheDirection) {
  TestMachine pc;
  struct Case {
    int x1, y1, x2, y2;
    Points pixels;
  } cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // x-major, first step moves down
      {4, 2, 0, 0, {{1, 0}, {0, 0}, {3, 1}, {2, 1}, {4, 2}}},  // the same segment backwards
      {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},  // y-major
      {2, 4, 0, 0, {{2, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},  // equal distances are y-major
      {5, 5, 5, 5, {{5, 5}}},
      {1, 7, 6, 7, {{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}}},
  };
  for (const Case& c : cases) {
    gfx::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(10, 10));
    bitmap.Line(uint16_t(c.x1), uint16_t(c.y1), uint16_t(c.x2), uint16_t(c.y2), 7);
    EXPECT_EQ(Drawn(bitmap), Sorted(c.pixels)) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST(Line, EndsOutsideTheBitmapDrawOnlyTheInsidePart) {
  TestMachine pc;
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10));
  bitmap.Line(7, 2, 14, 2, 7);
  EXPECT_EQ(Drawn(bitmap), (Points{{7, 2}, {8, 2}, {9, 2}}));
  bitmap.Clear(0);
  // 65535 is one column left of 0 as a 16-bit difference: the line steps left and leaves.
  bitmap.Line(0, 3, 65535, 3, 7);
  EXPECT_EQ(Drawn(bitmap), (Points{{0, 3}}));
  bitmap.Clear(0);
  bitmap.Line(30000, 40000, 60000, 2, 7);  // far away: nothing, and no wild writes
  EXPECT_TRUE(Drawn(bitmap).empty());
  bitmap.Line(0, 0, 32767, 65535, 7);  // one row up as a 16-bit difference: a shallow climb
  Points firstRow;
  for (int x = 0; x < 10; ++x) firstRow.emplace_back(x, 0);
  EXPECT_EQ(Drawn(bitmap), firstRow);
}

TEST(ClipLine, ClipsEdgeByEdgeWithTruncatedIntercepts) {
  TestMachine pc;
  using Call = LineRecorder::Call;
  struct Case {
    int x1, y1, x2, y2;
    std::vector<Call> lines;
  } cases[] = {
      {10, 20, 30, 40, {{10, 20, 30, 40}}},   // inside: unchanged
      {-10, 0, 10, 10, {{0, 5, 10, 10}}},     // left edge
      {-3, 0, 4, 2, {{0, 0, 4, 2}}},          // intercept 6/7 truncates to 0
      {10, 10, -10, 0, {{10, 10, 0, 5}}},     // second end on the left
      {90, 10, 110, 30, {{90, 10, 99, 19}}},  // right edge
      {10, 90, 30, 110, {{10, 90, 19, 99}}},  // bottom edge
      {50, -30, 50, 150, {{50, 0, 50, 99}}},  // top and bottom
      {-5, 3, 4, -6, {}},                     // above the top once the left edge is cut
      {-5, -5, -1, 50, {}},                   // both ends left of the bitmap
      {120, 5, 200, 50, {}},                  // both right
      {10, 100, 50, 300, {}},                 // both below
  };
  for (const Case& c : cases) {
    LineRecorder bitmap;
    ASSERT_TRUE(bitmap.Create(100, 100));
    bitmap.ClipLine(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), 7);
    EXPECT_EQ(bitmap.Lines, c.lines) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    if (c.lines.empty()) {
      EXPECT_TRUE(Drawn(bitmap).empty());
    }
  }
}

TEST(ClipLine, ExtremeCoordinatesNeverFault) {
  TestMachine pc;
  const int16_t values[] = {INT16_MIN, -16385, -1, 0, 5, 9, 10, 16383, INT16_MAX};
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10));
  for (int16_t x1 : values) {
    for (int16_t y1 : values) {
      for (int16_t x2 : values) {
        for (int16_t y2 : values) bitmap.ClipLine(x1, y1, x2, y2, 7);
      }
    }
  }
  SUCCEED();  // the sanitizers and the platform's checks watch every access
}

TEST(Rectangle, PartlyOutsideDrawsTheVisibleEdges) {
  TestMachine pc;
  using Call = LineRecorder::Call;
  LineRecorder bitmap;
  ASSERT_TRUE(bitmap.Create(100, 100));
  bitmap.Rectangle(-10, -10, 20, 20, 7);
  EXPECT_EQ(bitmap.Lines, (std::vector<Call>{{20, 0, 20, 20}, {0, 20, 20, 20}}));
  Points expected;
  for (int y = 0; y <= 20; ++y) expected.emplace_back(20, y);
  for (int x = 0; x < 20; ++x) expected.emplace_back(x, 20);
  EXPECT_EQ(Drawn(bitmap), Sorted(expected));

  // The four edges go through the bitmap's own ClipLine, in this order.
  struct ClipRecorder : gfx::Bitmap {
    std::vector<Call> Clips;
    void ClipLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t) override {
      Clips.push_back({x1, y1, x2, y2});
    }
  } edges;
  ASSERT_TRUE(edges.Create(100, 100));
  edges.Rectangle(-1, 2, 5, 600, 7);
  EXPECT_EQ(edges.Clips, (std::vector<Call>{
                             {-1, 2, 5, 2}, {-1, 2, -1, 600}, {5, 2, 5, 600}, {-1, 600, 5, 600}}));
  EXPECT_TRUE(Drawn(edges).empty());
}

}  // namespace
