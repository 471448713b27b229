// Drawing on the banked screen against memset/memcpy of a frame of the same size: Clear and a
// full-screen Bar against memset, a full-screen CopyRect from a memory bitmap against memcpy,
// on the default card and on the 4 KB-granularity card whose window moves are far calls.
// The last lines print the ratios of this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/graphics_unit.h"
#include "gfx/vesa_screen.h"
#include "platform/machine.h"
#include "throughput_reporter.h"

namespace {

constexpr uint16_t Width = 640;
constexpr uint16_t Height = 480;
constexpr size_t FrameBytes = size_t(Width) * Height;

// The emulated PC in 640 x 480 with the screen set up, as the reader has it after start-up.
struct ScreenRig {
  explicit ScreenRig(const char* card) : Machine(ConfigFor(card)), Scope(Machine) {
    gfx::StartGraphicsUnit();
    Screen = std::make_unique<gfx::VesaScreen>();
    Screen->Detect();
    Screen->SetMode(0x101);
  }
  static platform::MachineConfig ConfigFor(const char* card) {
    platform::MachineConfig config;
    config.Card = card;
    return config;
  }
  platform::Machine Machine;
  platform::MachineScope Scope;
  std::unique_ptr<gfx::VesaScreen> Screen;
};

void Memset(benchmark::State& state) {
  std::vector<uint8_t> frame(FrameBytes);
  uint8_t color = 0;
  for (auto _ : state) {
    std::memset(frame.data(), ++color, FrameBytes);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(FrameBytes, 7);
  std::vector<uint8_t> to(FrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), FrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}

void ScreenClear(benchmark::State& state, const char* card) {
  ScreenRig rig(card);
  uint8_t color = 0;
  for (auto _ : state) rig.Screen->Clear(++color);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}

void ScreenBar(benchmark::State& state, const char* card) {
  ScreenRig rig(card);
  uint8_t color = 0;
  for (auto _ : state) rig.Screen->Bar(0, 0, Width - 1, Height - 1, ++color);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}

void ScreenCopyRect(benchmark::State& state, const char* card) {
  ScreenRig rig(card);
  gfx::Bitmap page;
  if (!page.Create(Width, Height)) {
    state.SkipWithError("no memory for the page");
    return;
  }
  page.Clear(9);
  for (auto _ : state) rig.Screen->CopyRect(0, 0, page, 0, 0, Width - 1, Height - 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}

// The same frame in row-sized memcpy calls: on some processors one large memcpy takes a slow
// string-move path, so the copy is also measured against the row-by-row form.
void MemcpyRows(benchmark::State& state) {
  std::vector<uint8_t> from(FrameBytes, 7);
  std::vector<uint8_t> to(FrameBytes);
  for (auto _ : state) {
    for (size_t row = 0; row < Height; ++row) {
      std::memcpy(to.data() + row * Width, from.data() + row * Width, Width);
    }
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes));
}

BENCHMARK(Memset)->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyRows)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScreenClear, vbe2, "vbe2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScreenBar, vbe2, "vbe2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScreenBar, vbe12, "vbe12")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScreenCopyRect, vbe2, "vbe2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScreenCopyRect, vbe12, "vbe12")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ThroughputReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  for (const auto& [name, rate] : reporter.BytesPerSecond()) {
    if (name.rfind("Screen", 0) != 0 || name.find('/') == std::string::npos) continue;
    bool copy = name.rfind("ScreenCopyRect", 0) == 0;
    for (const char* base : {"Memset", "Memcpy", "MemcpyRows"}) {
      if ((std::string(base) == "Memset") == copy) continue;
      if (auto value = reporter.Ratio(name, base)) {
        std::printf("%s / %s throughput: %.3f\n", name.c_str(), base, *value);
      }
    }
  }
  return 0;
}
