#include "tools/mrz/palette_quantise.h"

#include <algorithm>
#include <array>

namespace mrz {
namespace {

uint8_t Channel(const gfx::Rgb& colour, int axis) {
  return axis == 0 ? colour.Red : axis == 1 ? colour.Green : colour.Blue;
}

uint32_t Packed(const gfx::Rgb& colour) {
  return uint32_t(colour.Red) << 16 | uint32_t(colour.Green) << 8 | colour.Blue;
}

// A run [Begin, End) of the colour list.
struct Box {
  size_t Begin = 0;
  size_t End = 0;
  uint64_t Pixels = 0;
  int Axis = 0;    // the channel with the widest spread
  int Spread = 0;  // its highest minus its lowest value
};

Box MeasureBox(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
  Box box{begin, end, 0, 0, 0};
  std::array<int, 3> low = {255, 255, 255};
  std::array<int, 3> high = {0, 0, 0};
  for (size_t i = begin; i < end; ++i) {
    box.Pixels += colours[i].Pixels;
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min<int>(low[axis], Channel(colours[i].Colour, axis));
      high[axis] = std::max<int>(high[axis], Channel(colours[i].Colour, axis));
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (high[axis] - low[axis] > box.Spread) {
      box.Spread = high[axis] - low[axis];
      box.Axis = axis;
    }
  }
  return box;
}

// The box that gains most from a split: the widest spread weighted by the pixels it covers.
// -1 when no box holds two colours.
int BoxToSplit(const std::vector<Box>& boxes) {
  int best = -1;
  uint64_t bestScore = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].End - boxes[i].Begin < 2) continue;
    uint64_t score = uint64_t(boxes[i].Spread) * boxes[i].Pixels;
    if (best < 0 || score > bestScore) {
      best = int(i);
      bestScore = score;
    }
  }
  return best;
}

// Sorts the box's colours along its widest channel and cuts where half its pixels lie on
// either side; both halves keep at least one colour.
std::pair<Box, Box> SplitBox(std::vector<ColourCount>& colours, const Box& box) {
  auto first = colours.begin() + long(box.Begin);
  auto last = colours.begin() + long(box.End);
  std::sort(first, last, [&](const ColourCount& a, const ColourCount& b) {
    uint8_t ca = Channel(a.Colour, box.Axis);
    uint8_t cb = Channel(b.Colour, box.Axis);
    return ca != cb ? ca < cb : Packed(a.Colour) < Packed(b.Colour);
  });
  uint64_t below = 0;
  size_t cut = box.Begin + 1;
  for (size_t i = box.Begin; i + 1 < box.End; ++i) {
    below += colours[i].Pixels;
    cut = i + 1;
    if (2 * below >= box.Pixels) break;
  }
  return {MeasureBox(colours, box.Begin, cut), MeasureBox(colours, cut, box.End)};
}

gfx::Rgb MeanColour(const std::vector<ColourCount>& colours, const Box& box) {
  uint64_t sum[3] = {0, 0, 0};
  for (size_t i = box.Begin; i < box.End; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      sum[axis] += uint64_t(Channel(colours[i].Colour, axis)) * colours[i].Pixels;
    }
  }
  uint64_t pixels = std::max<uint64_t>(box.Pixels, 1);
  auto mean = [&](int axis) { return uint8_t((sum[axis] + pixels / 2) / pixels); };
  return gfx::Rgb{mean(0), mean(1), mean(2)};
}

}  // namespace

std::vector<gfx::Rgb> MedianCut(std::vector<ColourCount> colours, size_t maxColours) {
  std::sort(colours.begin(), colours.end(), [](const ColourCount& a, const ColourCount& b) {
    return Packed(a.Colour) < Packed(b.Colour);
  });
  std::vector<gfx::Rgb> result;
  if (colours.size() <= maxColours) {
    for (const ColourCount& entry : colours) result.push_back(entry.Colour);
    return result;
  }
  std::vector<Box> boxes = {MeasureBox(colours, 0, colours.size())};
  while (boxes.size() < maxColours) {
    int chosen = BoxToSplit(boxes);
    if (chosen < 0) break;
    auto [lower, upper] = SplitBox(colours, boxes[size_t(chosen)]);
    boxes[size_t(chosen)] = lower;
    boxes.push_back(upper);
  }
  for (const Box& box : boxes) result.push_back(MeanColour(colours, box));
  return result;
}

}  // namespace mrz
