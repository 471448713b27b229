// The graphics library on a 1280 x 1024 memory bitmap: Clear against memset and CopyRect of
// the whole bitmap against memcpy of the same rows (goal: at least 0.7 of each), and the speed
// of PutPacked of a full-screen packed image, of DrawText of a 2,000-character page and of Line
// in every direction (pixels per second). The last lines print the ratios of this run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/packed_image.h"
#include "platform/byte_reader.h"
#include "platform/machine.h"
#include "throughput_reporter.h"

namespace {

constexpr uint16_t ScreenWidth = 1280;
constexpr uint16_t ScreenHeight = 1024;
constexpr size_t ScreenBytes = size_t(ScreenWidth) * ScreenHeight;

// One emulated PC for the whole run, over a scratch folder that holds the benchmark's font.
struct Pc {
  std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("marziplex-bench-" + std::to_string(::getpid()));
  std::unique_ptr<platform::Machine> Machine;
  std::unique_ptr<platform::MachineScope> Scope;

  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;
  Pc() {
    std::filesystem::create_directories(Folder);
    platform::MachineConfig config;
    config.Directory = Folder;
    Machine = std::make_unique<platform::Machine>(config);
    Scope = std::make_unique<platform::MachineScope>(*Machine);
  }
  ~Pc() {
    gfx::FreeFont();
    Scope.reset();
    Machine.reset();
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
};

Pc& ThePc() {
  static Pc pc;
  return pc;
}

// A picture with runs of ink and holes, as a title picture under the text would have.
void Paint(gfx::Bitmap& bitmap) {
  for (uint16_t y = 0; y < bitmap.Height; ++y) {
    for (uint16_t x = 0; x < bitmap.Width; ++x) {
      bitmap.PutPixel(x, y, (x / 7 + y / 5) % 4 == 0 ? 0 : uint8_t(1 + (x ^ y) % 200));
    }
  }
}

// A font of 15-row glyphs, 8 columns wide, with three shades and transparent holes.
void InstallFont() {
  std::vector<uint8_t> file(2048, 0);
  for (int code = 33; code < 255; ++code) {
    std::vector<uint8_t> cell(size_t(7) * 15, 0);
    for (int i = 0; i < 7 * 15; ++i) {
      int x = i % 7, y = i / 7;
      if (y >= 3 && y < 13 && (x + y + code) % 3 != 0) cell[i] = uint8_t(253 + (x + code) % 3);
    }
    std::vector<uint8_t> glyph = gfx::PackPixels(cell.data(), 7, 15, 7);
    uint32_t offset = uint32_t(file.size() - 2048);
    file.insert(file.end(), glyph.begin(), glyph.end());
    platform::WriteU32LE(&file[size_t(8) * size_t(code)], offset);
    file[8 * code + 4] = 8;
  }
  file[8 * 32 + 4] = 4;
  std::ofstream(ThePc().Folder / "FONT.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!gfx::LoadFont("FONT.DAT")) std::abort();
}

// The baselines work on the pixel memory of bitmaps made the same way, so that placement in
// memory favours neither side.
uint8_t* PixelsOf(gfx::Bitmap& bitmap) {
  return sys::HugeWritable(sys::HugePtr{0, bitmap.PixelSel}, uint32_t(ScreenBytes));
}

void Memset(benchmark::State& state) {
  ThePc();
  gfx::Bitmap bitmap;
  if (!bitmap.Create(ScreenWidth, ScreenHeight)) std::abort();
  uint8_t* screen = PixelsOf(bitmap);
  uint8_t colour = 0;
  for (auto _ : state) {
    std::memset(screen, ++colour, ScreenBytes);
    benchmark::DoNotOptimize(screen);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ScreenBytes));
}

void Clear(benchmark::State& state) {
  ThePc();
  gfx::Bitmap bitmap;
  if (!bitmap.Create(ScreenWidth, ScreenHeight)) std::abort();
  uint8_t colour = 0;
  for (auto _ : state) {
    bitmap.Clear(++colour);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ScreenBytes));
}

void MemcpyRows(benchmark::State& state) {
  ThePc();
  gfx::Bitmap source, dest;
  if (!source.Create(ScreenWidth, ScreenHeight) || !dest.Create(ScreenWidth, ScreenHeight)) {
    std::abort();
  }
  source.Clear(5);
  const uint8_t* from = PixelsOf(source);
  uint8_t* to = PixelsOf(dest);
  // The row length as the program has it, at run time: a constant would let the compiler
  // expand memcpy inline and measure its expansion instead of the library's memcpy.
  size_t width = dest.Width;
  for (auto _ : state) {
    for (size_t y = 0; y < ScreenHeight; ++y) std::memcpy(to + y * width, from + y * width, width);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ScreenBytes));
}

void CopyRect(benchmark::State& state) {
  ThePc();
  gfx::Bitmap source, dest;
  if (!source.Create(ScreenWidth, ScreenHeight) || !dest.Create(ScreenWidth, ScreenHeight)) {
    std::abort();
  }
  source.Clear(5);
  for (auto _ : state) {
    dest.CopyRect(0, 0, source, 0, 0, ScreenWidth - 1, ScreenHeight - 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ScreenBytes));
}

void PutPacked(benchmark::State& state) {
  ThePc();
  gfx::Bitmap picture, screen;
  if (!picture.Create(ScreenWidth, ScreenHeight) || !screen.Create(ScreenWidth, ScreenHeight)) {
    std::abort();
  }
  Paint(picture);
  uint16_t image = 0;
  uint32_t size = picture.PackedSize(0, 0, ScreenWidth - 1, ScreenHeight - 1);
  sys::HugeAlloc(image, int32_t(size));
  picture.PackImage(0, 0, ScreenWidth - 1, ScreenHeight - 1, image);
  for (auto _ : state) {
    screen.PutPacked(0, 0, sys::HugePtr{0, image});
    benchmark::ClobberMemory();
  }
  sys::HugeFree(image);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ScreenBytes));
  state.counters["packed_bytes"] = double(size);
}

void DrawText(benchmark::State& state) {
  ThePc();
  InstallFont();
  gfx::Bitmap page;
  if (!page.Create(ScreenWidth - 10, 58 * 15)) std::abort();
  std::vector<std::string> lines;
  for (int line = 0; line < 25; ++line) {
    std::string text;
    for (int i = 0; i < 80; ++i) text += i % 6 == 5 ? ' ' : char(33 + (line * 80 + i) % 90);
    lines.push_back(text);
  }
  for (auto _ : state) {
    for (size_t line = 0; line < lines.size(); ++line) {
      page.DrawText(5, uint16_t(line * 15), lines[line]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2000);
}

// A fan of lines from the centre to every eighth pixel of the border, every octant steep and
// shallow; its items are the pixels drawn.
void Line(benchmark::State& state) {
  ThePc();
  gfx::Bitmap bitmap;
  if (!bitmap.Create(ScreenWidth, ScreenHeight)) std::abort();
  const uint16_t cx = ScreenWidth / 2, cy = ScreenHeight / 2;
  const uint16_t right = ScreenWidth - 1, bottom = ScreenHeight - 1;
  int64_t pixels = 0;
  for (uint16_t x = 0; x < ScreenWidth; x += 8)
    pixels += 2 * (int64_t(std::max(std::abs(x - cx), int(cy))) + 1);
  for (uint16_t y = 0; y < ScreenHeight; y += 8)
    pixels += 2 * (int64_t(std::max(std::abs(y - cy), int(cx))) + 1);
  uint8_t colour = 0;
  for (auto _ : state) {
    ++colour;
    for (uint16_t x = 0; x < ScreenWidth; x += 8) {
      bitmap.Line(cx, cy, x, 0, colour);
      bitmap.Line(cx, cy, x, bottom, colour);
    }
    for (uint16_t y = 0; y < ScreenHeight; y += 8) {
      bitmap.Line(cx, cy, 0, y, colour);
      bitmap.Line(cx, cy, right, y, colour);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

BENCHMARK(Memset)->Unit(benchmark::kMicrosecond);
BENCHMARK(Clear)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(PutPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawText)->Unit(benchmark::kMicrosecond);
BENCHMARK(Line)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ThroughputReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  struct Ratio {
    const char* Name;
    const char* Against;
    bool Goal;
  } ratios[] = {{"Clear", "Memset", true},
                {"CopyRect", "MemcpyRows", true},
                {"PutPacked", "MemcpyRows", false}};
  for (const Ratio& ratio : ratios) {
    if (auto value = reporter.Ratio(ratio.Name, ratio.Against)) {
      std::printf("%s / %s throughput: %.3f%s\n", ratio.Name, ratio.Against, *value,
                  ratio.Goal ? " (goal: at least 0.7)" : "");
    }
  }
  return 0;
}
