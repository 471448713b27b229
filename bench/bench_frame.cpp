// The window's cost per present: turning the emulated display's paletted frame into the
// 32-bit picture SDL shows, at the window's scale, against a plain copy of the same picture;
// and the framebuffer's pixel-art resample of a whole frame to the sizes the scaling rule picks
// on common screens.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/resample.h"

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

// Arguments: frame width, height, shown width, height.
void BM_ResampleWholeFrame(benchmark::State& state) {
  int width = int(state.range(0)), height = int(state.range(1));
  int outputWidth = int(state.range(2)), outputHeight = int(state.range(3));
  std::vector<uint32_t> source(size_t(width) * height);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i * 2654435761u);
  std::vector<uint32_t> out(size_t(outputWidth) * outputHeight);
  host::AreaResampler resampler;
  for (auto _ : state) {
    resampler.Draw({source.data(), width, height, size_t(width)}, outputWidth, outputHeight,
                   {0, 0, outputWidth, outputHeight}, reinterpret_cast<uint8_t*>(out.data()),
                   size_t(outputWidth) * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()) * 4);
}

BENCHMARK(BM_ResampleWholeFrame)
    ->Args({640, 480, 960, 720})    // 720p
    ->Args({640, 480, 1440, 1080})  // 1080p
    ->Args({640, 480, 2880, 2160})  // 2160p
    ->Args({1280, 1024, 900, 720})  // mode 107 on 720p
    ->Args({1280, 1024, 1350, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameToArgb)->Args({1280, 1024, 1})->Args({640, 480, 2})->Args({640, 480, 1});
BENCHMARK(BM_MemcpyArgb)->Args({1280, 1024, 1})->Args({640, 480, 2})->Args({640, 480, 1});

// Keeps the time per iteration of every run, by benchmark and arguments, so that the ratios
// can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) {
        continue;
      }
      secondsPerIteration[run.run_name.function_name][run.run_name.args] =
          run.real_accumulated_time / double(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<std::string, double>> secondsPerIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& times = reporter.secondsPerIteration;
  for (const auto& [args, seconds] : times["BM_FrameToArgb"]) {
    if (times["BM_MemcpyArgb"].count(args) == 0) continue;
    std::printf("frame to ARGB %s (width/height/scale): %.3f ms, %.2f x memcpy of the picture\n",
                args.c_str(), seconds * 1000, seconds / times["BM_MemcpyArgb"][args]);
  }
  return 0;
}
