// mrz pack's conversion of an article source (UTF-8 with accented letters, 17.7 MB) to the
// reader's text, against memcpy of the same bytes; the last line prints the ratio of this run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "throughput_reporter.h"
#include "tools/mrz/issue/article_text.h"

namespace {

// The article scripts/bench packs: one line of German, French and Spanish, 230,000 times.
std::string Source() {
  const std::string line =
      "Die Gr\xC3\xB6\xC3\x9F"
      "e der \xC3\x9C"
      "bung: caf\xC3\xA9, na\xC3\xAFve, se\xC3\xB1or, and "
      "plain words for the rest.\n";
  std::string source;
  source.reserve(line.size() * 230000);
  for (int i = 0; i < 230000; ++i) source += line;
  return source;
}

void ArticleText(benchmark::State& state) {
  const std::string source = Source();
  std::vector<uint8_t> buffer(source.size() + 1);
  for (auto _ : state) {
    // The source is copied into the buffer the conversion writes over, as the pack does with
    // the file it has read; the copy is the Memcpy row's work, counted here too.
    buffer.assign(source.begin(), source.end());
    buffer = mrz::ArticleTextFromUtf8(std::move(buffer), "big.txt");
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void Memcpy(benchmark::State& state) {
  const std::string source = Source();
  std::vector<uint8_t> to(source.size());
  for (auto _ : state) {
    std::memcpy(to.data(), source.data(), source.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(ArticleText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ThroughputReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  if (auto value = reporter.Ratio("ArticleText", "Memcpy")) {
    std::printf("ArticleText / memcpy throughput: %.3f\n", *value);
  }
  return 0;
}
