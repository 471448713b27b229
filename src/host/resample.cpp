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
    for (int64_t i = FirstSourceOf(o, s, t); i < s && i * t < end; ++i) {
      int64_t covered = std::min(end, (i + 1) * t) - std::max(begin, i * t);
      if (covered <= 0) continue;
      taps.Index.push_back(int(i));
      taps.Weight.push_back(uint32_t(covered));
      ++here;
    }
    taps.MostTaps = std::max(taps.MostTaps, here);
  }
  taps.Start.push_back(uint32_t(taps.Index.size()));
}

// One source row averaged across into the part's columns, each channel's sum out of the
// source's width.
void AreaResampler::SumRow(const ArgbPicture& source, int row, uint32_t* sums) const {
  const uint32_t* pixels = source.Pixels + size_t(row) * source.Pitch;
  for (int x = 0; x < partWidth_; ++x) {
    uint32_t red = 0, green = 0, blue = 0;
    for (uint32_t k = across_.Start[size_t(x)]; k < across_.Start[size_t(x) + 1]; ++k) {
      uint32_t pixel = pixels[across_.Index[k]];
      uint32_t weight = across_.Weight[k];
      red += ((pixel >> 16) & 0xFF) * weight;
      green += ((pixel >> 8) & 0xFF) * weight;
      blue += (pixel & 0xFF) * weight;
    }
    sums[size_t(x) * 3] = red;
    sums[size_t(x) * 3 + 1] = green;
    sums[size_t(x) * 3 + 2] = blue;
  }
}

void AreaResampler::Draw(const ArgbPicture& source, int outputWidth, int outputHeight,
                         const Placement& part, uint8_t* dest, size_t destPitch) {
  if (source.Width <= 0 || source.Height <= 0 || part.Width <= 0 || part.Height <= 0) return;
  partWidth_ = part.Width;
  MakeTaps(source.Width, outputWidth, part.X, part.Width, across_);
  MakeTaps(source.Height, outputHeight, part.Y, part.Height, down_);
  // The rows an output row needs follow on from those of the row before: a ring of the most
  // one output row needs holds them, each summed across once.
  const size_t slots = std::max<size_t>(down_.MostTaps, 1);
  rowSums_.assign(slots * size_t(part.Width) * 3, 0);
  cachedRow_.assign(slots, -1);
  const uint64_t total = uint64_t(source.Width) * uint64_t(source.Height);
  for (int y = 0; y < part.Height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(dest + size_t(y) * destPitch);
    const uint32_t first = down_.Start[size_t(y)], end = down_.Start[size_t(y) + 1];
    for (uint32_t k = first; k < end; ++k) {
      int row = down_.Index[k];
      size_t slot = size_t(row) % slots;
      if (cachedRow_[slot] != row) {
        SumRow(source, row, &rowSums_[slot * size_t(part.Width) * 3]);
        cachedRow_[slot] = row;
      }
    }
    for (int x = 0; x < part.Width; ++x) {
      uint64_t channel[3] = {0, 0, 0};
      for (uint32_t k = first; k < end; ++k) {
        const uint32_t* sums =
            &rowSums_[(size_t(down_.Index[k]) % slots * size_t(part.Width) + size_t(x)) * 3];
        for (int c = 0; c < 3; ++c) channel[c] += uint64_t(sums[c]) * down_.Weight[k];
      }
      uint32_t pixel = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        pixel |= uint32_t((channel[c] + total / 2) / total) << (16 - 8 * c);
      }
      out[x] = pixel;
    }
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
