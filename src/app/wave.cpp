#include "app/wave.h"

#include <cmath>
#include <numbers>

#include "app/furniture.h"
#include "app/magazine.h"
#include "sys/keyboard.h"

namespace app {
namespace {

constexpr uint8_t NearestColour = 127;  // the front row; one index darker per row back

void DrawCredits() {
  CenterText(150, "Wave landscape first drawn by the Marziplex demo crew");
  CenterText(166, "Adapted to high resolution by the Marziplex team");
  CenterText(198, "Greetz go to:");
  CenterText(214, "everyone who still keeps a floppy drive");
  CenterText(230, "the sysops of the night shift");
  CenterText(246, "all disk magazine makers, past and present");
  CenterText(262, "and you, for finding this");
  CenterText(uint16_t(Screen->MaxY - 100), "Caclulating...");
}

}  // namespace

void WaveEffect::Init() {
  Ready = Create(WaveWidth, WaveHeight);
  WaveTable.assign(size_t(WavePhases) * WaveRadii, 0);
  RadiusMap.assign(size_t(WaveDepthRows) * WaveColumns, 0);
  for (uint8_t& top : ColumnTop) top = 0;
  BuildRadiusMap();
  BuildWaveTable();
  Phase = 0;
}

void WaveEffect::Done() {
  Free();
  WaveTable.clear();
  RadiusMap.clear();
}

void WaveEffect::BuildRadiusMap() {
  // The elliptic distance of (I, K) from the centre, 127 at the far end of either axis.
  for (int k = 0; k < WaveDepthRows; ++k) {
    for (int i = 0; i < WaveColumns; ++i) {
      double distance = std::sqrt(double(i * i) / 77841.0 + double(k * k) / 961.0);
      long value = std::lround(127.0 * distance);
      RadiusMap[size_t(k) * WaveColumns + size_t(i)] = uint8_t(value > 127 ? 127 : value);
    }
  }
}

void WaveEffect::BuildWaveTable() {
  constexpr double pi = std::numbers::pi;
  for (int a = 0; a < WavePhases; ++a) {
    for (int r = 0; r < WaveRadii; ++r) {
      double s = (r + 1) * 5 * pi / 320;
      double t = a * pi / 32;
      double d = (std::sin(s - t) - std::sin(-t)) / s - std::cos(s - t) / 2;
      double e = std::cos(r * pi / 2 / 128);  // flattens the waves towards the rim
      WaveTable[size_t(a) * WaveRadii + size_t(r)] = uint8_t(std::lround(100 * e * e * d) + 100);
    }
  }
}

void WaveEffect::RenderFrame() {
  uint16_t p = uint16_t((Phase + 1) % WavePhases);
  const uint8_t* wave = &WaveTable[size_t(p) * WaveRadii];
  if (Rows() == 0) return;
  // The frame's pixels are reached through one check, not one per pixel: a frame sets some
  // 50,000 of them, sixty times a second. Each lands where PutPixel would put it.
  uint8_t* pixels = RowsWritable(0, uint16_t(Rows() - 1));
  auto plot = [&](int x, int y, uint8_t colour) {
    if (Contains(uint32_t(x), uint32_t(y)))
      pixels[RowStart[y] - RowStart[0] + uint32_t(x)] = colour;
  };
  for (int i = 0; i < WaveColumns; ++i) {
    uint8_t colour = NearestColour;
    int y = WaveHeight - 1;
    auto fillUpTo = [&](int limit) {
      for (; y > limit; --y) {
        plot(280 + i, y, colour);
        plot(279 - i, y, colour);
      }
      --colour;
    };
    auto height = [&](int k) { return wave[RadiusMap[size_t(k) * WaveColumns + size_t(i)]]; };
    for (int k = WaveDepthRows - 1; k >= 0; --k) fillUpTo(k + 56 + height(k));  // front half
    for (int k = 0; k < WaveDepthRows; ++k) fillUpTo(55 - k + height(k));       // back half
    // Erase what the last frame drew above the new top.
    for (int row = y; row >= ColumnTop[i]; --row) {
      plot(280 + i, row, 0);
      plot(279 - i, row, 0);
    }
    ColumnTop[i] = uint8_t(y);
  }
  Phase = p;
}

void Magazine::RunWaveEffect() {
  DrawCredits();
  WaveEffect effect;
  effect.Init();
  if (!effect.Ready) {
    effect.Done();
    return;
  }
  // Entries 63 to 127: full blue, then a ramp from black to full blue (SetColor keeps 6 bits).
  for (int i = 63; i <= 127; ++i) Screen->SetColor(uint8_t(i), 0, 0, uint8_t(i));
  uint16_t x0 = uint16_t(uint16_t(Screen->MaxX - (WaveWidth - 1)) >> 1);
  uint16_t y0 = uint16_t(Screen->MaxY - (WaveHeight - 1) - 5);
  auto showFrame = [&] {
    effect.RenderFrame();
    Screen->CopyRect(x0, y0, effect, 0, 0, effect.MaxX, effect.MaxY);
  };
  showFrame();
  // The side bands carry each row's edge colour out to 5 pixels from the screen's sides.
  for (int r = 0; r < WaveHeight; ++r) {
    uint8_t colour = effect.GetPixel(0, uint16_t(r));
    int16_t row = int16_t(y0 + r);
    Screen->ClipLine(5, row, int16_t(x0), row, colour);
    Screen->ClipLine(int16_t(Screen->MaxX - 6), row, int16_t(x0 + WaveWidth - 1), row, colour);
  }
  while (!sys::KeyPressed()) showFrame();
  effect.Done();
}

}  // namespace app
