// The reader's start and the opening of an issue in a magazine folder of 9,000 issue files
// (999 issues and 8,001 other ISSUE*.MRZ names), against the same in a folder of one issue:
// the folder is read once per change, so the large folder should cost about the same.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path Demo = MARZIPLEX_DEMO_DIR;

fs::path MakeFolder(int otherNames) {
  fs::path folder = fs::temp_directory_path() / ("marziplex-bench-" + std::to_string(::getpid()) +
                                                 "-" + std::to_string(otherNames));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"FONT.DAT", "marziple.pcx", "CREDITS.PCX", "ISSUE001.MRZ"}) {
    fs::copy_file(Demo / name, folder / name);
  }
  int issues = otherNames > 0 ? 999 : 1;
  for (int n = 2; n <= issues; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "ISSUE%03d.MRZ", n);
    fs::create_hard_link(folder / "ISSUE001.MRZ", folder / name);
  }
  for (int k = 0; k < otherNames; ++k) {
    std::string name = "ISSUE";
    for (int digit = 0, rest = k; digit < 3; ++digit, rest /= 26) name += char('A' + rest % 26);
    std::ofstream(folder / (name + ".MRZ")).close();
  }
  std::string index(999, '\0');
  for (int n = 0; n < issues; ++n) index[size_t(n)] = 1;
  std::ofstream(folder / "MRZ.IDX", std::ios::binary) << index;
  // A folder people read is not one that changed a moment ago.
  timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, folder.c_str(), past, 0);
  return folder;
}

const fs::path& Folder(int otherNames) {
  static std::map<int, fs::path> folders;
  auto& folder = folders[otherNames];
  if (folder.empty()) folder = MakeFolder(otherNames);
  return folder;
}

// Arguments: other names in the folder (0 or 8,001), and whether issue 1 is opened.
void BM_ReaderStart(benchmark::State& state) {
  host::ReaderOptions options;
  options.Headless = true;
  options.Directory = Folder(int(state.range(0)));
  options.Keys = state.range(1) != 0 ? "Enter" : "";
  for (auto _ : state) {
    int status = host::RunReader(options);
    if (status != 0) state.SkipWithError("the reader failed");
  }
}
BENCHMARK(BM_ReaderStart)
    ->ArgNames({"others", "open"})
    ->Args({0, 0})
    ->Args({8001, 0})
    ->Args({0, 1})
    ->Args({8001, 1})
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.run_name.str()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* open : {"0", "1"}) {
      std::string small = std::string("BM_ReaderStart/others:0/open:") + open;
      std::string large = std::string("BM_ReaderStart/others:8001/open:") + open;
      if (!times_.count(small) || !times_.count(large)) continue;
      std::printf("%s with 9,000 files / with 1 issue: %.2f\n",
                  *open == '1' ? "start and open an issue" : "start",
                  times_.at(large) / times_.at(small));
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  for (int others : {0, 8001}) fs::remove_all(Folder(others));
  return 0;
}
