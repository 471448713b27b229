#pragma once
// The wave landscape: an animated field of concentric waves in blue, drawn from two tables
// into a 560 x 200 bitmap, one frame after another, under a few lines of credits. The hidden
// key sequence of the article viewer starts it; a key ends it.
#include <cstdint>
#include <vector>

#include "gfx/bitmap.h"

namespace app {

inline constexpr uint16_t WaveWidth = 560;
inline constexpr uint16_t WaveHeight = 200;
inline constexpr int WaveColumns = 280;   // column pairs, mirrored about the centre
inline constexpr int WaveDepthRows = 32;  // in front of the centre, and as many behind
inline constexpr int WavePhases = 64;
inline constexpr int WaveRadii = 128;

class WaveEffect : public gfx::Bitmap {
 public:
  std::vector<uint8_t> WaveTable;       // phase A, radius R: entry A * 128 + R, values 44..156
  std::vector<uint8_t> RadiusMap;       // depth row K, column pair I: entry K * 280 + I, 0..127
  uint8_t ColumnTop[WaveColumns] = {};  // where drawing stopped in each column last frame
  uint16_t Phase = 0;
  bool Ready = false;

  void Init();
  void Done();
  void BuildRadiusMap();
  void BuildWaveTable();
  // Advances the phase and draws the next frame.
  void RenderFrame();
};

}  // namespace app
