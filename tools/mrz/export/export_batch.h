#pragma once
// Running a verb over one issue or a whole magazine folder: the issues of a folder, worked on
// by several processes at once (the reader's code keeps one emulated PC per process), a
// progress bar on a terminal or plain lines otherwise, JSON lines for batch runners, a summary
// of the failures, and the exit status.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mrz {

struct IssueOutcome {
  std::string File;
  bool Ok = false;
  std::string Error;  // names the file and the fault
  std::vector<std::string> Notes;
  int Articles = 0;
  int Pages = 0;
  int Menus = 0;
  int Files = 0;
  std::vector<std::string> Outputs;  // the paths of the files written
  std::string SourceSha256;          // of the issue as it was read
  std::string Title;                 // the issue's, from the magazine's metadata
  std::string Date;
  double Seconds = 0;
};

// Works on one issue; exceptions it lets out become a failed outcome.
using IssueJob = std::function<IssueOutcome(const std::filesystem::path& issue)>;

struct BatchOptions {
  std::string Verb;  // "extract", "render": for the messages
  int Jobs = 0;      // 0: every core
  bool Json = false;
  std::string Output;                             // the output folder, for the messages
  int TimeLimit = 600;                            // seconds a worker may take on one issue
  std::vector<IssueOutcome>* Outcomes = nullptr;  // every outcome, when given
  // What the running workers together may be expected to take (0: half the machine's memory).
  uint64_t MemoryBudget = 0;
};

// The name an issue's outputs take in the output folder ("ISSUE001" of ISSUE001.MRZ), in upper
// case: two issues with the same one would overwrite each other's files, on a file system that
// ignores case too.
std::string OutputKey(const std::filesystem::path& issue);

// Every ISSUE*.MRZ in folder (names in any case), in name order. Throws InputError when the
// folder cannot be read.
std::vector<std::filesystem::path> IssuesInFolder(const std::filesystem::path& folder);

// One issue, in this process: prints its result and returns the exit status.
int RunOne(const std::filesystem::path& issue, const IssueJob& job, const BatchOptions& options);
// Every issue, each in a process of its own, up to Jobs at once.
int RunAll(const std::vector<std::filesystem::path>& issues, const IssueJob& job,
           const BatchOptions& options);

// What both verbs take: one ISSUE or --all FOLDER, the output folder, --jobs and --json.
struct BatchArguments {
  std::string Issue;
  std::string Output;
  std::string All;
  int Jobs = 0;
  int TimeLimit = 600;
  bool Json = false;
  bool Clean = false;
  const CLI::App* Verb = nullptr;  // for the options as given, in the bag's info
};
void AddBatchArguments(CLI::App& verb, BatchArguments& arguments);

// Makes the output folder and runs the job on the issue or on every issue of the folder;
// returns the exit status. Throws CLI::ValidationError unless exactly one of ISSUE and --all
// is given.
int RunBatch(const std::string& verb, const BatchArguments& arguments, const IssueJob& job);

// The outcome as one line of JSON.
std::string OutcomeJson(const IssueOutcome& outcome, const std::string& verb);

}  // namespace mrz
