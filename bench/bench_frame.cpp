// The window's cost per present: turning the emulated display's paletted frame into the
// 32-bit picture SDL shows, at the window's scale, against a plain copy of the same picture.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/frame_image.h"

namespace {

struct Frame {
  Frame(uint16_t width, uint16_t height) : vram(size_t(width) * height) {
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t(i * 7 + i / width);
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i % 64);
    view.Graphics = true;
    view.Width = width;
    view.Height = height;
    view.BytesPerLine = width;
    view.Vram = vram.data();
    view.VramSize = vram.size();
    view.Dac = dac.data();
  }
  std::vector<uint8_t> vram;
  std::array<uint8_t, 768> dac{};
  platform::FrameView view;
};

// Arguments: width, height, scale.
void BM_FrameToArgb(benchmark::State& state) {
  Frame frame(uint16_t(state.range(0)), uint16_t(state.range(1)));
  int scale = int(state.range(2));
  size_t pitch = size_t(frame.view.Width) * scale * 4;
  std::vector<uint8_t> out(pitch * frame.view.Height * scale);
  for (auto _ : state) {
    std::array<uint32_t, 256> palette = host::FrameArgbPalette(frame.view);
    host::DrawScaledArgb(frame.view, palette, scale, out.data(), pitch);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// The yardstick: copying a picture of the same size.
void BM_MemcpyArgb(benchmark::State& state) {
  size_t bytes = size_t(state.range(0)) * state.range(1) * state.range(2) * state.range(2) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

BENCHMARK(BM_FrameToArgb)->Args({1280, 1024, 1})->Args({640, 480, 2})->Args({640, 480, 1});
BENCHMARK(BM_MemcpyArgb)->Args({1280, 1024, 1})->Args({640, 480, 2})->Args({640, 480, 1});

}  // namespace

BENCHMARK_MAIN();
