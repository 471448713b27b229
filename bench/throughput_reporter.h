#pragma once
// Google Benchmark's console output that also keeps each benchmark's bytes per second, so that
// a benchmark's main can print its ratios against memset or memcpy measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class ThroughputReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto rate = run.counters.find("bytes_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (!single && !mean) continue;
      // Kept under the full name ("ScreenBar/vbe2") and the function's name ("ScreenBar").
      bytesPerSecond_[run.run_name.str()] = rate->second.value;
      bytesPerSecond_[run.run_name.function_name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Throughput of NAME over that of AGAINST, when both ran.
  std::optional<double> Ratio(const std::string& name, const std::string& against) const {
    auto a = bytesPerSecond_.find(name);
    auto b = bytesPerSecond_.find(against);
    if (a == bytesPerSecond_.end() || b == bytesPerSecond_.end() || b->second == 0) {
      return std::nullopt;
    }
    return a->second / b->second;
  }

  const std::map<std::string, double>& BytesPerSecond() const { return bytesPerSecond_; }

 private:
  std::map<std::string, double> bytesPerSecond_;
};

// Runs the benchmarks the command line selects with the reporter. False when the command line
// holds arguments nobody understood.
inline bool RunBenchmarks(int argc, char** argv, ThroughputReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}
