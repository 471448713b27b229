// Drawing on the banked screen against memset/memcpy of a frame of the same size: Clear and a
// full-screen Bar against memset, a full-screen CopyRect from a memory bitmap against memcpy,
// on the default card and on the 4 KB-granularity card whose window moves are far calls, and
// the article viewer's save and restore of the lower screen, at 640 x 480 and 1280 x 1024,
// and lines in every direction across the screen, in pixels per second.
// The last lines print the ratios of this run, against one memcpy and against row-sized ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The two modes measured: 640 x 480 (101h) and 1280 x 1024 (107h), by the benchmark's argument.
struct ModeSize {
  uint16_t Mode;
  uint16_t Width;
  uint16_t Height;
  size_t Bytes() const { return size_t(Width) * Height; }
};
constexpr ModeSize Modes[] = {{0x101, 640, 480}, {0x107, 1280, 1024}};
const ModeSize& ModeOf(const benchmark::State& state) { return Modes[state.range(0)]; }

// The emulated PC with the screen set up in the mode, as the reader has it after start-up.
struct ScreenRig {
  ScreenRig(const char* card, uint16_t mode) : Machine(ConfigFor(card)), Scope(Machine) {
    gfx::StartGraphicsUnit();
    Screen = std::make_unique<gfx::VesaScreen>();
    Screen->Detect();
    Screen->SetMode(mode);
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
  const size_t bytes = ModeOf(state).Bytes();
  std::vector<uint8_t> frame(bytes);
  uint8_t color = 0;
  for (auto _ : state) {
    std::memset(frame.data(), ++color, bytes);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Memcpy(benchmark::State& state) {
  const size_t bytes = ModeOf(state).Bytes();
  std::vector<uint8_t> from(bytes, 7);
  std::vector<uint8_t> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The same frame in row-sized memcpy calls, the form the banked copy takes.
void MemcpyRows(benchmark::State& state) {
  const ModeSize& mode = ModeOf(state);
  std::vector<uint8_t> from(mode.Bytes(), 7);
  std::vector<uint8_t> to(mode.Bytes());
  for (auto _ : state) {
    for (size_t row = 0; row < mode.Height; ++row) {
      std::memcpy(to.data() + row * mode.Width, from.data() + row * mode.Width, mode.Width);
    }
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mode.Bytes()));
}

void ScreenClear(benchmark::State& state, const char* card) {
  ScreenRig rig(card, ModeOf(state).Mode);
  uint8_t color = 0;
  for (auto _ : state) rig.Screen->Clear(++color);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ModeOf(state).Bytes()));
}

void ScreenBar(benchmark::State& state, const char* card) {
  const ModeSize& mode = ModeOf(state);
  ScreenRig rig(card, mode.Mode);
  uint8_t color = 0;
  for (auto _ : state) rig.Screen->Bar(0, 0, mode.Width - 1, mode.Height - 1, ++color);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mode.Bytes()));
}

void ScreenCopyRect(benchmark::State& state, const char* card) {
  const ModeSize& mode = ModeOf(state);
  ScreenRig rig(card, mode.Mode);
  gfx::Bitmap page;
  if (!page.Create(mode.Width, mode.Height)) {
    state.SkipWithError("no memory for the page");
    return;
  }
  page.Clear(9);
  for (auto _ : state) rig.Screen->CopyRect(0, 0, page, 0, 0, mode.Width - 1, mode.Height - 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mode.Bytes()));
}

// What opening an article costs on the screen: the lower area measured and packed (the
// save), then put back. Its bytes are the area's pixels, against memcpy of the same.
void ScreenSaveLowerArea(benchmark::State& state, const char* card) {
  const ModeSize& mode = ModeOf(state);
  ScreenRig rig(card, mode.Mode);
  gfx::VesaScreen& screen = *rig.Screen;
  for (uint16_t y = 17; y < mode.Height; y += 3) screen.Bar(0, y, mode.Width - 1, y, uint8_t(y));
  const uint16_t top = 17;
  for (auto _ : state) {
    uint32_t size = screen.PackedSize(0, top, screen.MaxX, screen.MaxY);
    uint16_t block = 0;
    sys::HugeAlloc(block, int32_t(size));
    screen.PackImage(0, top, screen.MaxX, screen.MaxY, block);
    screen.PutPacked(0, top, sys::HugePtr{0, block});
    sys::HugeFree(block);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mode.Width) * (mode.Height - top));
}

// A fan of lines from the centre to every eighth pixel of the border: every octant, steep and
// shallow, each crossing banks. Its items are the pixels drawn.
void ScreenLine(benchmark::State& state, const char* card) {
  const ModeSize& mode = ModeOf(state);
  ScreenRig rig(card, mode.Mode);
  gfx::VesaScreen& screen = *rig.Screen;
  const uint16_t cx = mode.Width / 2, cy = mode.Height / 2;
  const uint16_t right = mode.Width - 1, bottom = mode.Height - 1;
  int64_t pixels = 0;
  for (uint16_t x = 0; x < mode.Width; x += 8)
    pixels += 2 * (int64_t(std::max(std::abs(x - cx), int(cy))) + 1);
  for (uint16_t y = 0; y < mode.Height; y += 8)
    pixels += 2 * (int64_t(std::max(std::abs(y - cy), int(cx))) + 1);
  uint8_t color = 0;
  for (auto _ : state) {
    ++color;
    for (uint16_t x = 0; x < mode.Width; x += 8) {
      screen.Line(cx, cy, x, 0, color);
      screen.Line(cx, cy, x, bottom, color);
    }
    for (uint16_t y = 0; y < mode.Height; y += 8) {
      screen.Line(cx, cy, 0, y, color);
      screen.Line(cx, cy, right, y, color);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

#define BOTH_MODES ->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)
BENCHMARK(Memset) BOTH_MODES;
BENCHMARK(Memcpy) BOTH_MODES;
BENCHMARK(MemcpyRows) BOTH_MODES;
BENCHMARK_CAPTURE(ScreenClear, vbe2, "vbe2") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenBar, vbe2, "vbe2") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenBar, vbe12, "vbe12") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenCopyRect, vbe2, "vbe2") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenCopyRect, vbe12, "vbe12") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenSaveLowerArea, vbe2, "vbe2") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenSaveLowerArea, vbe12, "vbe12") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenLine, vbe2, "vbe2") BOTH_MODES;
BENCHMARK_CAPTURE(ScreenLine, vbe12, "vbe12") BOTH_MODES;

}  // namespace

int main(int argc, char** argv) {
  ThroughputReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  // "ScreenBar/vbe2/1" against "Memset/1": the same frame size.
  for (const auto& [name, rate] : reporter.BytesPerSecond()) {
    if (name.rfind("Screen", 0) != 0) continue;
    size_t slash = name.rfind('/');
    if (slash == std::string::npos || name.find('/') == slash) continue;
    std::string size = name.substr(slash + 1);
    const char* label = size == "0" ? "640x480" : "1280x1024";
    bool fill = name.rfind("ScreenClear", 0) == 0 || name.rfind("ScreenBar", 0) == 0;
    for (const char* base : {"Memset", "Memcpy", "MemcpyRows"}) {
      if ((std::string(base) == "Memset") != fill) continue;
      if (auto value = reporter.Ratio(name, std::string(base) + "/" + size)) {
        std::printf("%s (%s) / %s throughput: %.3f\n", name.c_str(), label, base, *value);
      }
    }
  }
  return 0;
}
