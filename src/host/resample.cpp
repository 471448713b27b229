#include "host/resample.h"

#include <algorithm>

namespace host {
namespace {

// Output pixel o covers [o * sourceSize, (o + 1) * sourceSize) and source pixel i covers
// [i * outputSize, (i + 1) * outputSize) on a common axis, so that all weights are whole.
int64_t FirstSourceOf(int64_t output, int64_t sourceSize, int64_t outputSize) {
  return output * sourceSize / outputSize;
}

// [first, end) of the output pixels that source pixels [first, end) reach along one axis.
void ReachAlong(int64_t first, int64_t end, int64_t sourceSize, int64_t outputSize, int& from,
                int& count) {
  int64_t start = first * outputSize / sourceSize;
  int64_t stop = (end * outputSize + sourceSize - 1) / sourceSize;
  start = std::clamp<int64_t>(start, 0, outputSize);
  stop = std::clamp<int64_t>(stop, start, outputSize);
  from = int(start);
  count = int(stop - start);
}

}  // namespace

void AreaResampler::MakeTaps(int sourceSize, int outputSize, int first, int count, Taps& taps) {
  taps.Start.clear();
  taps.Index.clear();
  taps.Weight.clear();
  taps.MostTaps = 0;
  const int64_t s = sourceSize, t = outputSize;
  for (int64_t o = first; o < int64_t(first) + count; ++o) {
    taps.Start.push_back(uint32_t(taps.Index.size()));
    int64_t begin = o * s, end = (o + 1) * s;
    size_t here = 0;
    uint32_t given = 0;
    for (int64_t i = FirstSourceOf(o, s, t); i < s && i * t < end; ++i) {
      int64_t covered = std::min(end, (i + 1) * t) - std::max(begin, i * t);
      if (covered <= 0) continue;
      uint32_t share = uint32_t((covered * WholeShare + s / 2) / s);
      share = std::min(share, WholeShare - given);
      taps.Index.push_back(int(i));
      taps.Weight.push_back(share);
      given += share;
      ++here;
    }
    // The shares add up to the whole exactly, so that a solid area stays its colour.
    if (here > 0) taps.Weight.back() += WholeShare - given;
    taps.MostTaps = std::max(taps.MostTaps, here);
  }
  taps.Start.push_back(uint32_t(taps.Index.size()));
}

namespace {

// Shares of 1/256: red and blue are summed side by side in one 32-bit word, green in another,
// with room for every sum of shares that make up a whole.
uint32_t RedBlue(uint32_t pixel) { return pixel & 0x00FF00FFu; }
uint32_t Green(uint32_t pixel) { return pixel & 0x0000FF00u; }
uint32_t Averaged(uint32_t redBlue, uint32_t green) {
  return 0xFF000000u | (((redBlue + 0x00800080u) >> 8) & 0x00FF00FFu) |
         (((green + 0x00008000u) >> 8) & 0x0000FF00u);
}

}  // namespace

// One source row averaged across into the part's columns. Most device pixels lie inside one
// emulated pixel and take it as it is.
void AreaResampler::AverageRow(const ArgbPicture& source, int row, uint32_t* out) const {
  const uint32_t* pixels = source.Pixels + size_t(row) * source.Pitch;
  for (int x = 0; x < partWidth_; ++x) {
    uint32_t first = across_.Start[size_t(x)], end = across_.Start[size_t(x) + 1];
    if (end - first == 1) {
      out[x] = 0xFF000000u | pixels[across_.Index[first]];
      continue;
    }
    uint32_t redBlue = 0, green = 0;
    for (uint32_t k = first; k < end; ++k) {
      uint32_t pixel = pixels[across_.Index[k]];
      redBlue += RedBlue(pixel) * across_.Weight[k];
      green += Green(pixel) * across_.Weight[k];
    }
    out[x] = Averaged(redBlue, green);
  }
}

// The rows of the part's output row y: one row taken as it is, or several blended down.
void AreaResampler::AverageDown(int y, uint32_t* out) {
  const uint32_t first = down_.Start[size_t(y)], end = down_.Start[size_t(y) + 1];
  const size_t slots = cachedRow_.size(), width = size_t(partWidth_);
  auto rowOf = [&](uint32_t k) { return &rows_[size_t(down_.Index[k]) % slots * width]; };
  if (end - first == 1) {
    std::copy_n(rowOf(first), width, out);
    return;
  }
  redBlue_.assign(width, 0);
  green_.assign(width, 0);
  for (uint32_t k = first; k < end; ++k) {
    const uint32_t* row = rowOf(k);
    const uint32_t weight = down_.Weight[k];
    for (size_t x = 0; x < width; ++x) {
      redBlue_[x] += RedBlue(row[x]) * weight;
      green_[x] += Green(row[x]) * weight;
    }
  }
  for (size_t x = 0; x < width; ++x) out[x] = Averaged(redBlue_[x], green_[x]);
}

void AreaResampler::Draw(const ArgbPicture& source, int outputWidth, int outputHeight,
                         const Placement& part, uint8_t* dest, size_t destPitch) {
  if (source.Width <= 0 || source.Height <= 0 || part.Width <= 0 || part.Height <= 0) return;
  partWidth_ = part.Width;
  MakeTaps(source.Width, outputWidth, part.X, part.Width, across_);
  MakeTaps(source.Height, outputHeight, part.Y, part.Height, down_);
  // The rows an output row needs follow on from those of the row before: a ring of the most
  // one output row needs holds them, each averaged across once.
  const size_t slots = std::max<size_t>(down_.MostTaps, 1);
  rows_.assign(slots * size_t(part.Width), 0);
  cachedRow_.assign(slots, -1);
  for (int y = 0; y < part.Height; ++y) {
    for (uint32_t k = down_.Start[size_t(y)]; k < down_.Start[size_t(y) + 1]; ++k) {
      int row = down_.Index[k];
      size_t slot = size_t(row) % slots;
      if (cachedRow_[slot] == row) continue;
      AverageRow(source, row, &rows_[slot * size_t(part.Width)]);
      cachedRow_[slot] = row;
    }
    AverageDown(y, reinterpret_cast<uint32_t*>(dest + size_t(y) * destPitch));
  }
}

Placement ResampledReach(int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                         int outputWidth, int outputHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return {};
  Placement reach;
  ReachAlong(x, int64_t(x) + width, sourceWidth, outputWidth, reach.X, reach.Width);
  ReachAlong(y, int64_t(y) + height, sourceHeight, outputHeight, reach.Y, reach.Height);
  return reach;
}

}  // namespace host
