#pragma once
// The pixel-art resample of the scaling rule, done in software: a 32-bit picture enlarged by
// whole pixels and averaged by area down to the size wanted. Enlarging by whole pixels and then
// averaging gives exactly what averaging the picture's own pixels by the area each covers of a
// device pixel gives, so that is what is computed: each device pixel is the mean of the
// emulated pixels under it, weighted by how much of it each covers. When the picture grows,
// a device pixel lies across at most one edge of an emulated pixel in each direction.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/scaling.h"

namespace host {

// A 32-bit 0xAARRGGBB picture to read from; Pitch counts pixels from one row to the next.
struct ArgbPicture {
  const uint32_t* Pixels = nullptr;
  int Width = 0, Height = 0;
  size_t Pitch = 0;
};

class AreaResampler {
 public:
  // Draws the part `part` (in the output's own coordinates, inside outputWidth x outputHeight)
  // of `source` averaged to outputWidth x outputHeight; dest is where part's top left pixel
  // goes, destPitch bytes from one row to the next. Alpha comes out opaque.
  void Draw(const ArgbPicture& source, int outputWidth, int outputHeight, const Placement& part,
            uint8_t* dest, size_t destPitch);

 private:
  static constexpr uint32_t WholeShare = 256;
  // The source pixels one output pixel along an axis covers, and how much of each.
  struct Taps {
    std::vector<uint32_t> Start;   // per output pixel: its first entry in Index and Weight
    std::vector<int> Index;        // the source pixel
    std::vector<uint32_t> Weight;  // its share, out of the source's size along the axis
    size_t MostTaps = 0;           // the largest number of entries of one output pixel
  };
  static void MakeTaps(int sourceSize, int outputSize, int first, int count, Taps& taps);
  void AverageRow(const ArgbPicture& source, int row, uint32_t* out) const;
  void AverageDown(int y, uint32_t* out);

  Taps across_, down_;
  std::vector<uint32_t> rows_;             // source rows averaged across, one per slot of the ring
  std::vector<int> cachedRow_;             // which source row each slot of rows_ holds
  std::vector<uint32_t> redBlue_, green_;  // the sums of one output row blended down
  int partWidth_ = 0;
};

// The output rectangle (of an outputWidth x outputHeight resample of a sourceWidth x
// sourceHeight picture) that a change of the source's rectangle x, y, width, height reaches.
Placement ResampledReach(int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                         int outputWidth, int outputHeight);

}  // namespace host
