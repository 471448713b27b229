/*
 * Runs a job over one issue or a folder of issues and reports each result. RunBatch makes the
 * output folder, then gives a single issue to RunOne, which works in this process, or a folder's
 * issues to RunAll, which starts a forked worker for each and works here only when no worker can
 * be started. Either way the job runs inside Attempt, which turns what it throws into a failed
 * IssueOutcome; a worker's outcome comes back through its pipe as text. Outcomes are gathered in
 * the order they finish, and RunBatch passes them to WriteBag at the end.
 */
#include "tools/mrz/export/export_batch.h"

#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "platform/dos_folder.h"
#include "platform/fault.h"
#include "tools/mrz/common/archive_input.h"
#include "tools/mrz/common/forked_process.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/sha256.h"
#include "tools/mrz/export/export_bag.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Handlers are tried in order, so the general std::exception one stands last, after those with a
// message of their own.
IssueOutcome Attempt(const fs::path& issue, const IssueJob& job) {
  auto start = Clock::now();
  IssueOutcome outcome;
  try {
    outcome = job(issue);
  } catch (const InputError& error) {
    // Taken as it is, because an InputError names its file itself; the handlers below put the
    // issue's path in front.
    outcome.Error = error.what();
  } catch (const platform::Fault& fault) {
    outcome.Error = issue.string() + ": damaged: the reader faults on it: " + fault.what();
  } catch (const platform::ProgramExit& exit) {
    outcome.Error =
        issue.string() + ": the reader stops with exit status " + std::to_string(exit.Status);
  } catch (const std::exception& error) {
    outcome.Error = issue.string() + ": " + error.what();
  }
  // Set after the job has run, since assigning its result replaced the whole outcome. The same
  // goes for Ok and Seconds below: what the job put there is overwritten.
  outcome.File = issue.string();
  // Only a file the reader could hold has a digest: a FIFO or a device named as the issue
  // would never end, and a file of gigabytes is refused unread.
  std::error_code error;
  // When file_size fails it returns the largest value of its type, so the size test then turns the
  // file away as too big.
  if (fs::is_regular_file(issue, error) && fs::file_size(issue, error) <= IssueSizeLimit) {
    outcome.SourceSha256 = FileSha256(issue).value_or("");
  }
  // An empty error text is what success means here: a job that returns a message without throwing
  // has failed too.
  outcome.Ok = outcome.Error.empty();
  outcome.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return outcome;
}

// The outcome as a child process hands it to its parent: the numbers on one line, then each
// text as its length and its bytes, so that a name may hold any byte.
void PutText(std::ostringstream& out, const std::string& text) {
  // "abc" is written as 3:abc and an empty text as 0: with nothing after it.
  out << text.size() << ':' << text;
}

// Reads back what PutText wrote. The length is checked against 16 MiB before the text is sized, so
// that garbled input cannot ask for a huge allocation; input that ends before the promised length
// gives false.
bool GetText(std::istringstream& in, std::string& text) {
  size_t length = 0;
  char colon = 0;
  if (!(in >> length) || !in.get(colon) || colon != ':' || length > (size_t(1) << 24)) {
    return false;
  }
  text.assign(length, '\0');
  return bool(in.read(text.data(), std::streamsize(length)));
}

// The texts "a" and "bc" become "2 1:a2:bc"; an empty list is "0 ".
void PutTexts(std::ostringstream& out, const std::vector<std::string>& texts) {
  out << texts.size() << ' ';
  for (const std::string& text : texts) PutText(out, text);
}

bool GetTexts(std::istringstream& in, std::vector<std::string>& texts) {
  size_t count = 0;
  // The count is held to 1048576 before the vector is sized, for the same reason as the length in
  // GetText.
  if (!(in >> count) || count > (size_t(1) << 20)) return false;
  in.get();
  texts.assign(count, "");
  for (std::string& text : texts) {
    if (!GetText(in, text)) return false;
  }
  return true;
}

// The order of the fields is the format: a field added here must be read at the same place in
// Deserialise. File is not sent, as the parent knows which issue the worker had.
std::string Serialised(const IssueOutcome& o) {
  std::ostringstream out;
  out << o.Ok << ' ' << o.Articles << ' ' << o.Pages << ' ' << o.Menus << ' ' << o.Files << ' '
      << o.Seconds << '\n';
  PutText(out, o.Error);
  PutTexts(out, o.Notes);
  PutTexts(out, o.Outputs);
  PutText(out, o.SourceSha256);
  PutText(out, o.Title);
  PutText(out, o.Date);
  return out.str();
}

// When this returns false, the outcome may already be partly filled, so the caller must not use it
// as it stands.
bool Deserialise(const std::string& text, IssueOutcome& o) {
  std::istringstream in(text);
  if (!(in >> o.Ok >> o.Articles >> o.Pages >> o.Menus >> o.Files >> o.Seconds)) return false;
  // Steps over the newline that ends the line of numbers.
  in.get();
  return GetText(in, o.Error) && GetTexts(in, o.Notes) && GetTexts(in, o.Outputs) &&
         GetText(in, o.SourceSha256) && GetText(in, o.Title) && GetText(in, o.Date);
}

// One line on standard error, its names shown safely.
void Say(const std::string& verb, const std::string& text) {
  std::fprintf(stderr, "mrz %s: %s\n", verb.c_str(), Printable(ShownNames(text)).c_str());
}

// One gives "1 page"; 0 and 2 give "0 pages" and "2 pages".
std::string Counted(int count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Pages and menus are named only when there are some: 12 articles, no pages, 3 menus and 1 file
// give "12 articles, 3 menus, 1 file".
std::string Summary(const IssueOutcome& o) {
  std::string text = Counted(o.Articles, "article");
  if (o.Pages > 0) text += ", " + Counted(o.Pages, "page");
  if (o.Menus > 0) text += ", " + Counted(o.Menus, "menu");
  return text + ", " + Counted(o.Files, "file");
}

// Counts the outcomes of a batch and shows them: JSON lines go to standard output, everything else
// to standard error. Start comes first, then Finished once for an issue, then End for the totals
// and the exit status.
class Progress {
 public:
  Progress(const BatchOptions& options, size_t total)
      : options_(options),
        total_(total),
        terminal_(::isatty(STDERR_FILENO) == 1),
        start_(Clock::now()) {}

  void Finished(const IssueOutcome& outcome) {
    ++done_;
    pages_ += outcome.Pages;
    if (options_.Outcomes != nullptr) options_.Outcomes->push_back(outcome);
    if (!outcome.Ok) failed_.push_back(outcome.Error);
    if (options_.Json) {
      std::printf("%s\n", OutcomeJson(outcome, options_.Verb).c_str());
      // Flushed at each line, so that a program reading through a pipe sees an issue as soon as it
      // is finished.
      std::fflush(stdout);
    }
    // The bar stands on an unfinished line; it is wiped before any message is printed and drawn
    // again afterwards, or the text would run into it.
    if (terminal_) Clear();
    // The warnings a single issue's run prints, each issue's among the others.
    for (const std::string& note : outcome.Notes) Say(options_.Verb, outcome.File + ": " + note);
    if (terminal_) {
      if (!outcome.Ok) Say(options_.Verb, outcome.Error);
      // On a terminal a success shows only as the bar moving on. Without one it gets a line of its
      // own, unless JSON already reports it; a failure is printed in either case.
      Bar();
    } else if (!outcome.Ok) {
      Say(options_.Verb, outcome.Error);
    } else if (!options_.Json) {
      Say(options_.Verb, outcome.File + ": " + Summary(outcome));
    }
  }

  // Ten issues of which two failed give "8 done, 2 failed", the two messages once more, and exit
  // status 1.
  int End() {
    if (terminal_) Clear();
    double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(stderr, "mrz %s: %zu issues, %zu done, %zu failed, %d pages, %.2f s\n", Verb(),
                 total_, total_ - failed_.size(), failed_.size(), pages_, seconds);
    for (const std::string& failure : failed_) {
      std::fprintf(stderr, "  %s\n", Printable(ShownNames(failure)).c_str());
    }
    return failed_.empty() ? 0 : 1;
  }

  void Start() {
    if (terminal_) Bar();
  }

 private:
  const char* Verb() const { return options_.Verb.c_str(); }
  // Goes back to the start of the line and erases it to its end.
  static void Clear() { std::fprintf(stderr, "\r\033[K"); }

  void Bar() {
    constexpr int Width = 30;
    // With 5 of 20 issues done, 5 * 30 / 20 gives 7 marks and 23 dots. An empty batch shows a full
    // bar, which also avoids dividing by zero.
    int filled = total_ == 0 ? Width : int(done_ * Width / total_);
    double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // The time so far per finished issue, times the issues left: 5 of 20 done in 10 s is 2 s each,
    // so 30 s for the other 15.
    double left = done_ == 0 ? 0 : elapsed / double(done_) * double(total_ - done_);
    std::fprintf(stderr, "[%s%s] %zu/%zu issues, %d pages, %s",
                 std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(Width - filled), '.').c_str(), done_, total_, pages_,
                 done_ == 0 ? "starting" : (std::to_string(std::lround(left)) + " s left").c_str());
    std::fflush(stderr);
  }

  // Held by reference, so the options must outlive this object.
  const BatchOptions& options_;
  size_t total_;
  bool terminal_;
  Clock::time_point start_;
  size_t done_ = 0;
  int pages_ = 0;
  std::vector<std::string> failed_;
};

struct Worker {
  ForkedProcess Process;
  fs::path Issue;
  Clock::time_point Deadline;
  uint64_t Memory = 0;  // what the issue is expected to take
};

// What working on an issue may take at its height: the file read whole, the reader's copy of
// it, and its text in UTF-8 (up to three bytes for a byte), over what any process takes.
uint64_t ExpectedMemory(const fs::path& issue) {
  std::error_code error;
  uint64_t size = fs::file_size(issue, error);
  // An issue of 10 MiB counts as 80 + 64 = 144 MiB. If its size cannot be read, file_size returns
  // a huge number, which is replaced by 0 here so that only the 64 MiB remain.
  return (error ? 0 : size * 8) + (uint64_t(64) << 20);
}

// Half of the machine's memory: what the workers together may be expected to take, so that a
// folder of large issues is worked on a few at a time instead of exhausting the machine.
uint64_t MemoryBudget() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  // Where the system does not tell its memory, 4 GiB is taken as the budget.
  if (pages <= 0 || pageSize <= 0) return uint64_t(4) << 30;
  return uint64_t(pages) * uint64_t(pageSize) / 2;
}

// The string the lambda returns is what FinishWorker later finds in Process.Received. False means
// no worker was started, and the caller has to do the issue itself.
bool StartWorker(const fs::path& issue, const IssueJob& job, Worker& worker) {
  worker.Issue = issue;
  return StartForked([&issue, &job] { return Serialised(Attempt(issue, job)); }, worker.Process);
}

IssueOutcome FinishWorker(Worker& worker) {
  // The process is ended first because its exit status is needed to say how a worker without a
  // result came to its end, for example "signal 11".
  int status = EndForked(worker.Process);
  IssueOutcome outcome;
  if (!Deserialise(worker.Process.Received, outcome)) {
    // Drops whatever Deserialise had filled in before it gave up.
    outcome = IssueOutcome{};
    outcome.Error = worker.Issue.string() + ": the worker ended without a result (" +
                    (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                         : "status " + std::to_string(WEXITSTATUS(status))) +
                    ")";
  }
  outcome.File = worker.Issue.string();
  outcome.Ok = outcome.Error.empty();
  return outcome;
}

}  // namespace

std::vector<fs::path> IssuesInFolder(const fs::path& magazine) {
  const fs::path folder = MagazineFolderOf(magazine);
  std::error_code error;
  std::vector<fs::path> issues;
  fs::directory_iterator entries(folder, error);
  if (error) throw InputError(folder.string() + ": cannot read the folder: " + error.message());
  fs::path realFolder = fs::canonical(folder, error);
  for (const fs::directory_entry& entry : entries) {
    std::string name = entry.path().filename().string();
    // "ISSUE" and ".MRZ" make 9 characters, so in a shorter name the two tests could overlap.
    // ISSUE.MRZ itself, with nothing between them, passes.
    if (name.size() < 9 || ::strncasecmp(name.c_str(), "ISSUE", 5) != 0) continue;
    if (::strcasecmp(name.c_str() + name.size() - 4, ".MRZ") != 0) continue;
    // As the reader sees the folder: a link that leads out of it is not there.
    if (platform::Inspect(realFolder, entry.path()).Is != platform::EntryKind::File) continue;
    issues.push_back(entry.path());
  }
  // The order is that of the characters, not of the numbers: ISSUE10.MRZ comes before ISSUE2.MRZ.
  // It also decides which of two issues with the same OutputKey RunAll accepts, namely the first.
  std::sort(issues.begin(), issues.end());
  return issues;
}

// Error, digest, title and date are left out when there is nothing to say, while the counts and
// both lists are there even when zero or empty.
std::string OutcomeJson(const IssueOutcome& o, const std::string& verb) {
  auto quoted = [](const std::string& text) { return JsonQuoted(ShownNames(text)); };
  std::ostringstream line;
  line << "{\"verb\":" << quoted(verb) << ",\"file\":" << quoted(o.File)
       << ",\"ok\":" << (o.Ok ? "true" : "false");
  if (!o.Ok) line << ",\"error\":" << quoted(o.Error);
  if (!o.SourceSha256.empty()) line << ",\"sha256\":" << quoted(o.SourceSha256);
  if (!o.Title.empty()) line << ",\"title\":" << quoted(o.Title);
  if (!o.Date.empty()) line << ",\"date\":" << quoted(o.Date);
  line << ",\"articles\":" << o.Articles << ",\"pages\":" << o.Pages << ",\"menus\":" << o.Menus
       << ",\"files\":" << o.Files << ",\"seconds\":" << o.Seconds << ",\"notes\":[";
  for (size_t i = 0; i < o.Notes.size(); ++i) line << (i > 0 ? "," : "") << quoted(o.Notes[i]);
  line << "],\"outputs\":[";
  for (size_t i = 0; i < o.Outputs.size(); ++i) {
    line << (i > 0 ? "," : "") << quoted(o.Outputs[i]);
  }
  line << "]}";
  return line.str();
}

int RunOne(const fs::path& issue, const IssueJob& job, const BatchOptions& options) {
  IssueOutcome outcome = Attempt(issue, job);
  if (options.Outcomes != nullptr) options.Outcomes->push_back(outcome);
  if (options.Json) std::printf("%s\n", OutcomeJson(outcome, options.Verb).c_str());
  for (const std::string& note : outcome.Notes) Say(options.Verb, issue.string() + ": " + note);
  if (!outcome.Ok) {
    Say(options.Verb, outcome.Error);
    return 1;
  }
  // With JSON the success line is left out, but notes and errors still go to standard error.
  if (!options.Json) Say(options.Verb, issue.string() + ": " + Summary(outcome));
  return 0;
}

std::string OutputKey(const fs::path& issue) {
  std::string key = issue.stem().string();
  // The cast matters: toupper is undefined for the negative values a plain char can hold. Both
  // issue001.mrz and ISSUE001.MRZ give ISSUE001.
  for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Ends a worker that ran out of time (or was stopped, and would never finish), with the
// outcome saying so.
IssueOutcome StopWorker(Worker& worker, int seconds) {
  EndForked(worker.Process, true);
  IssueOutcome outcome;
  // The outcome is built anew, so Ok stays false and there is no digest, which is worked out in
  // the worker.
  outcome.File = worker.Issue.string();
  outcome.Error = worker.Issue.string() + ": stopped: not done after " + std::to_string(seconds) +
                  " s (--time-limit)";
  return outcome;
}

// How long poll may wait: until the nearest deadline, or for ever without workers.
int PollTimeout(const std::vector<Worker>& running) {
  if (running.empty()) return -1;
  Clock::time_point nearest = running.front().Deadline;
  for (const Worker& worker : running) nearest = std::min(nearest, worker.Deadline);
  // Rounded up: 0.4 ms left would otherwise become 0, and RunAll would spin through poll until the
  // deadline came.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
  constexpr long long Minute = 60000;
  // A deadline already past gives 0, and a long wait is cut to a minute: with 600 s left, poll
  // returns after 60 s with nothing to do and RunAll simply waits again.
  return int(std::clamp<long long>(left, 0, Minute));
}

int RunAll(const std::vector<fs::path>& issues, const IssueJob& job, const BatchOptions& options) {
  // hardware_concurrency may return 0 when it cannot tell, hence at least one.
  size_t jobs = options.Jobs > 0 ? size_t(options.Jobs)
                                 : std::max<size_t>(1, std::thread::hardware_concurrency());
  const uint64_t budget = options.MemoryBudget > 0 ? options.MemoryBudget : MemoryBudget();
  Progress progress(options, issues.size());
  progress.Start();
  std::vector<Worker> running;
  uint64_t expected = 0;  // what the running workers are expected to take
  std::map<std::string, fs::path> firstWithKey;
  size_t next = 0;
  // Each turn fills the free places, waits for output or a deadline, then retires the workers that
  // are finished, which makes room for the next turn.
  while (next < issues.size() || !running.empty()) {
    while (next < issues.size() && running.size() < jobs) {
      uint64_t memory = ExpectedMemory(issues[next]);
      // The first worker starts whatever its size, or an issue larger than the budget would never
      // be worked on. This test must stay ahead of the emplace below: an issue put off here comes
      // round again, and with its key already entered it would be refused as a duplicate of
      // itself.
      if (!running.empty() && expected + memory > budget) break;
      // emplace leaves an existing entry alone, so the first issue keeps the key and can be named
      // in the refusal of the second.
      auto [first, isNew] = firstWithKey.emplace(OutputKey(issues[next]), issues[next]);
      if (!isNew) {
        IssueOutcome refused;
        refused.File = issues[next].string();
        refused.Error = issues[next].string() + ": not written: its outputs (" +
                        issues[next].stem().string() + " in " + options.Output +
                        ") would replace those of " + first->second.string() +
                        "; give each its own output folder";
        progress.Finished(refused);
        ++next;
        continue;
      }
      Worker worker;
      if (StartWorker(issues[next], job, worker)) {
        worker.Deadline = Clock::now() + std::chrono::seconds(options.TimeLimit);
        worker.Memory = memory;
        expected += memory;
        running.push_back(worker);
      } else {
        progress.Finished(Attempt(issues[next], job));  // no process to spare: work here
      }
      ++next;
    }
    std::vector<pollfd> fds;
    for (const Worker& worker : running) fds.push_back(pollfd{worker.Process.Pipe, POLLIN, 0});
    // No worker is running when the issues just taken were refused or done here; the outer
    // condition then decides whether anything is left.
    if (fds.empty()) continue;
    // A wait broken off by a signal (EINTR) is no failure, and the loop goes on to the deadlines.
    if (::poll(fds.data(), fds.size(), PollTimeout(running)) < 0 && errno != EINTR) break;
    // Goes from last to first, because erase moves the later workers down; those still to be
    // visited keep the index that matches their entry in fds.
    for (size_t i = running.size(); i-- > 0;) {
      bool finished = false;
      if (fds[i].revents != 0 && ReceiveForked(running[i].Process)) {
        progress.Finished(FinishWorker(running[i]));
        finished = true;
      }
      // Looked at only after the pipe, so a result that is complete by now counts even if the
      // deadline has just passed.
      if (!finished && Clock::now() >= running[i].Deadline) {
        progress.Finished(StopWorker(running[i], options.TimeLimit));
        finished = true;
      }
      if (finished) {
        // Gives the worker's share of the budget back, read before erase removes the entry that
        // holds it.
        expected -= running[i].Memory;
        running.erase(running.begin() + long(i));
      }
    }
  }
  return progress.End();
}

// The options are bound to the fields of arguments and filled when the command line is parsed, so
// arguments must stay in place until then.
void AddBatchArguments(CLI::App& verb, BatchArguments& arguments) {
  verb.add_option("ISSUE", arguments.Issue, "The issue datafile (ISSUEnnn.MRZ)");
  verb.add_option("-o,--output", arguments.Output, "The folder to write into (kept, updated)")
      ->required();
  verb.add_option("--all", arguments.All, "Every ISSUE*.MRZ of this magazine folder");
  verb.add_option("--jobs", arguments.Jobs,
                  "Issues worked on at once with --all (default: every core)")
      ->check(CLI::Range(1, 1024));
  verb.add_option("--time-limit", arguments.TimeLimit,
                  "Seconds an issue may take with --all before its worker is stopped and the "
                  "issue reported as failed (default: 600)")
      ->check(CLI::Range(1, 86400));
  verb.add_flag("--json", arguments.Json, "Print one JSON line per issue on standard output");
  verb.add_flag("--clean", arguments.Clean,
                "Remove the files the output folder's manifest names that this run does not "
                "write again");
  arguments.Verb = &verb;
}

int RunBatch(const std::string& verb, const BatchArguments& arguments, const IssueJob& job) {
  // The two are equal both when neither was given and when both were, so one comparison catches
  // both mistakes.
  if (arguments.Issue.empty() == arguments.All.empty()) {
    throw CLI::ValidationError("give either ISSUE or --all FOLDER");
  }
  std::vector<fs::path> issues;
  try {
    // The magazine folder is read first, so a wrong one is reported before any output folder is
    // made.
    if (!arguments.All.empty()) issues = IssuesInFolder(arguments.All);
    std::error_code made;
    fs::create_directories(arguments.Output, made);
    if (made) throw InputError(arguments.Output + ": cannot make the folder: " + made.message());
  } catch (const InputError& failure) {
    std::fprintf(stderr, "mrz %s: %s\n", verb.c_str(), failure.what());
    return 1;
  }
  std::vector<IssueOutcome> outcomes;
  // The values are given by position and must follow the order of the fields in BatchOptions.
  // MemoryBudget is not among them and keeps its 0, which means half the machine's memory.
  BatchOptions options{
      verb, arguments.Jobs, arguments.Json, arguments.Output, arguments.TimeLimit, &outcomes};
  int status = 0;
  if (arguments.All.empty()) {
    fs::path issue;
    try {
      issue = IssueFileOf(arguments.Issue);
    } catch (const InputError& failure) {
      std::fprintf(stderr, "mrz %s: %s\n", verb.c_str(), Printable(failure.what()).c_str());
      return 1;
    }
    status = RunOne(issue, job, options);
  } else {
    status = RunAll(issues, job, options);
  }
  try {
    std::string given =
        arguments.Verb != nullptr ? arguments.Verb->config_to_str(false, false) : "";
    // Reached even when issues failed, with their outcomes in the list. If the bag cannot be
    // written, the exit status is 1 although every issue may have succeeded.
    WriteBag(arguments.Output, outcomes, BagRun{verb, given, arguments.Clean});
  } catch (const InputError& failure) {
    std::fprintf(stderr, "mrz %s: %s\n", verb.c_str(), Printable(failure.what()).c_str());
    return 1;
  }
  return status;
}

}  // namespace mrz
