// The monkey: the headless reader on a magazine (the demo's), fed a seeded random key script
// of any length that the model in monkey_model.h keeps inside the reader until the script
// ends. The run must end in order (status 0) having taken every key (its last step is a shot),
// with no fault, no sanitizer report and no watchdog stop, and MRZ.IDX as it was. It prints
// which keys were typed on which screen, what was reached, and the reader's peak memory; with
// --compare it runs a second, shorter script and requires the peak to stay within 1 MB.
//
//   reader_monkey READER MAGAZINE-FOLDER KEYS [--seed N] [--compare KEYS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "monkey_model.h"
#include "tools/mrz/issue/issue_reader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using monkey::IssueModel;

std::vector<uint8_t> Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

IssueModel ModelOf(uint16_t number, const fs::path& file) {
  mrz::IssueReport report = mrz::ReadIssue(Slurp(file));
  IssueModel issue;
  issue.Number = number;
  issue.ArticleCount = report.ArticleCount;
  for (const mrz::IssueMenu& menu : report.Menus) {
    std::vector<monkey::EntryModel> entries;
    for (const mrz::IssueEntry& entry : menu.Entries) {
      // A text entry of kind 128 is marked like a separator and is never selected.
      entries.push_back({entry.Separator || entry.Kind == 128, entry.Kind, entry.Argument});
      if (!entry.Separator && entry.Kind == 255) break;  // where the reader's navigation ends
    }
    issue.Menus.push_back(entries);
  }
  return issue;
}

// The magazine copied to a fresh folder, with an index of its issues (so the run starts on the
// title screen, not on the first-start prompt), and the models of its issues in list order.
std::vector<IssueModel> PrepareFolder(const fs::path& magazine, const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<uint8_t> index(999, 0);
  std::vector<IssueModel> issues;
  for (int n = 1; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "ISSUE%03d.MRZ", n);
    if (!fs::exists(magazine / name)) continue;
    index[size_t(n - 1)] = 1;
    issues.push_back(ModelOf(uint16_t(n), magazine / name));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(magazine)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  std::ofstream(folder / "MRZ.IDX", std::ios::binary)
      .write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size()));
  return issues;
}

void WriteScript(monkey::Monkey& model, uint64_t keys, const fs::path& script,
                 const fs::path& lastShot) {
  std::ofstream out(script);
  for (uint64_t i = 1; i <= keys; ++i) out << model.NextKey() << (i % 16 == 0 ? '\n' : ' ');
  out << "\nshot:" << lastShot.string() << '\n';
}

struct ChildRun {
  int Status = -1;
  long PeakKilobytes = 0;
  std::string Err;
};

ChildRun RunReader(const std::string& reader, const fs::path& folder, const fs::path& script) {
  std::vector<std::string> args = {reader,       "-C",          folder.string(),
                                   "--headless", "--keys-file", script.string(),
                                   "--watchdog", "60"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string err = (folder / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ChildRun run;
  if (posix_spawn(&pid, reader.c_str(), &actions, nullptr, argv.data(), environ) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.PeakKilobytes = usage.ru_maxrss;
  std::vector<uint8_t> text = Slurp(err);
  run.Err.assign(text.begin(), text.end());
  return run;
}

// Where the model says the reader was when it was given script step STEP.
std::string WhereAtStep(const std::vector<IssueModel>& issues, uint64_t seed, uint64_t step) {
  monkey::Monkey model(issues, seed);
  for (uint64_t i = 1; i < step; ++i) model.NextKey();
  return model.Where();
}

void Report(const monkey::Coverage& coverage, uint64_t keys, const ChildRun& run) {
  std::printf("monkey: %llu keys, status %d, peak memory %ld KB\n", (unsigned long long)keys,
              run.Status, run.PeakKilobytes);
  for (const auto& [screen, counts] : coverage.Keys) {
    uint64_t total = 0;
    std::string line;
    for (const auto& [key, count] : counts) {
      total += count;
      line += " " + key + " " + std::to_string(count);
    }
    std::printf("  %-26s %9llu keys:%s\n", monkey::ScreenName(screen), (unsigned long long)total,
                line.c_str());
  }
  std::printf(
      "  menus opened: %zu distinct; articles opened: %zu distinct; waves: %llu; "
      "rescans: %llu\n",
      coverage.MenusOpened.size(), coverage.ArticlesOpened.size(),
      (unsigned long long)coverage.Waves, (unsigned long long)coverage.Rescans);
}

struct Outcome {
  bool Passed = false;
  long PeakKilobytes = 0;
};

Outcome RunMonkey(const std::string& reader, const fs::path& magazine, uint64_t keys,
                  uint64_t seed) {
  fs::path folder = fs::temp_directory_path() /
                    ("marziplex-monkey-" + std::to_string(::getpid()) + "-" + std::to_string(keys));
  fs::remove_all(folder);
  std::vector<IssueModel> issues = PrepareFolder(magazine, folder);
  std::vector<uint8_t> index = Slurp(folder / "MRZ.IDX");
  monkey::Monkey model(issues, seed);
  WriteScript(model, keys, folder / "script.txt", folder / "end.png");
  ChildRun run = RunReader(reader, folder, folder / "script.txt");
  Report(model.Counts(), keys, run);
  std::vector<std::string> faults;
  if (run.Status != 0) faults.push_back("exit status " + std::to_string(run.Status));
  if (!fs::exists(folder / "end.png")) faults.push_back("the script was not run to its end");
  if (Slurp(folder / "MRZ.IDX") != index) faults.push_back("MRZ.IDX changed");
  if (!run.Err.empty()) faults.push_back("the reader said: " + run.Err);
  std::smatch stuck;
  if (std::regex_search(run.Err, stuck, std::regex("script step ([0-9]+)"))) {
    faults.push_back("stuck at: " + WhereAtStep(issues, seed, std::stoull(stuck[1])));
  }
  for (const std::string& fault : faults) std::printf("monkey: FAILED: %s\n", fault.c_str());
  if (faults.empty()) fs::remove_all(folder);
  return Outcome{faults.empty(), run.PeakKilobytes};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: reader_monkey READER MAGAZINE KEYS [--seed N] [--compare K]\n");
    return 2;
  }
  uint64_t keys = std::stoull(argv[3]);
  uint64_t seed = 1;
  uint64_t compare = 0;
  for (int i = 4; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--seed") seed = std::stoull(argv[i + 1]);
    if (option == "--compare") compare = std::stoull(argv[i + 1]);
  }
  Outcome full = RunMonkey(argv[1], argv[2], keys, seed);
  if (!full.Passed) return 1;
  if (compare == 0) return 0;
  Outcome small = RunMonkey(argv[1], argv[2], compare, seed);
  if (!small.Passed) return 1;
  long growth = full.PeakKilobytes - small.PeakKilobytes;
  std::printf("monkey: peak memory %ld KB at %llu keys, %ld KB at %llu keys: %+ld KB\n",
              small.PeakKilobytes, (unsigned long long)compare, full.PeakKilobytes,
              (unsigned long long)keys, growth);
  if (growth > 1024) {
    std::printf("monkey: FAILED: the peak grew by more than 1 MB\n");
    return 1;
  }
  return 0;
}
