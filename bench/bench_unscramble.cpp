// Unscrambling an issue body in place against memcpy of the same size. The loader's goal is a
// throughput of at least a quarter of memcpy's; the last line prints the ratio of this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/issue_file.h"
#include "throughput_reporter.h"

namespace {

constexpr size_t BodySize = size_t(16) << 20;
constexpr uint32_t Seed = 0x2F6E1A93;

std::vector<uint8_t> PatternBody() {
  std::vector<uint8_t> body(BodySize);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 31 + (i >> 9));
  return body;
}

void UnscrambleWith(benchmark::State& state, app::LaneCode code) {
  if (!app::ProcessorRuns(code)) {
    state.SkipWithError("this processor does not run that vector code");
    return;
  }
  std::vector<uint8_t> body = PatternBody();
  for (auto _ : state) {
    app::Unscramble(body, Seed, code);
    benchmark::DoNotOptimize(body.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodySize));
}

// What the loader runs: the best vector code of this processor.
void Unscramble(benchmark::State& state) { UnscrambleWith(state, app::LaneCode::Best); }
// The others, for processors without AVX2.
void UnscrambleSse41(benchmark::State& state) { UnscrambleWith(state, app::LaneCode::Sse41); }
void UnscrambleBaseline(benchmark::State& state) { UnscrambleWith(state, app::LaneCode::Baseline); }

void UnscrambleSerial(benchmark::State& state) {
  std::vector<uint8_t> body = PatternBody();
  for (auto _ : state) {
    app::UnscrambleSerial(body, Seed);
    benchmark::DoNotOptimize(body.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodySize));
}

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from = PatternBody();
  std::vector<uint8_t> to(BodySize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), BodySize);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BodySize));
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(Unscramble)->Unit(benchmark::kMillisecond);
BENCHMARK(UnscrambleSse41)->Unit(benchmark::kMillisecond);
BENCHMARK(UnscrambleBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(UnscrambleSerial)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ThroughputReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  for (const char* name :
       {"Unscramble", "UnscrambleSse41", "UnscrambleBaseline", "UnscrambleSerial"}) {
    if (auto value = reporter.Ratio(name, "Memcpy")) {
      std::printf("%s / memcpy throughput: %.3f%s\n", name, *value,
                  std::string(name) == "Unscramble" ? " (goal: at least 0.25)" : "");
    }
  }
  return 0;
}
