#include "host/watch_reader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/demo_folder.h"
#include "host/program.h"
#include "host/sdl_host.h"
#include "host/watch_files.h"
#include "platform/file_writer.h"
#include "platform/machine.h"

extern char** environ;  // the environment posix_spawn passes on

namespace host {
namespace fs = std::filesystem;

namespace {

constexpr off_t FurnitureSizeLimit = off_t(64) << 20;

// The toolkit beside the reader: installed in the same bin/, or in the build tree's
// tools/mrz beside src/host.
std::optional<fs::path> FindToolkit() {
  std::error_code failure;
  fs::path self = fs::read_symlink("/proc/self/exe", failure);
  if (failure) return std::nullopt;
  for (const fs::path& place : {self.parent_path() / "mrz",
                                self.parent_path().parent_path().parent_path() / "tools/mrz/mrz"}) {
    if (access(place.c_str(), X_OK) == 0) return place;
  }
  return std::nullopt;
}

// Runs ARGUMENTS (no shell: the manifest's name is one argument whatever it holds) with its
// standard output and error gathered in OUTPUT; its exit status, or -1 when it did not run.
int RunTool(std::vector<std::string> arguments, std::string& output) {
  std::array<int, 2> pipeEnds{};
  if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::array<char, 4096> chunk{};
  ssize_t got = read(pipeEnds[0], chunk.data(), chunk.size());
  while (got > 0) {
    output.append(chunk.data(), size_t(got));
    got = read(pipeEnds[0], chunk.data(), chunk.size());
  }
  close(pipeEnds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A regular file's bytes, bounded; none when it is anything else or cannot be read.
std::optional<std::vector<uint8_t>> ReadFurniture(const fs::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::vector<uint8_t> bytes;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= FurnitureSizeLimit;
  if (ok) bytes.resize(size_t(info.st_size));
  for (size_t at = 0; ok && at < bytes.size();) {
    ssize_t got = read(fd, bytes.data() + at, bytes.size() - at);
    ok = got > 0;
    at += ok ? size_t(got) : 0;
  }
  close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

std::string UpperName(const fs::path& path) {
  std::string name = path.filename().string();
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string IssueName(int number) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "ISSUE%03d.MRZ", number);
  return name.data();
}

// The scratch magazine: a private folder made under an unpredictable name in the temporary
// folder, removed at the end.
class Scratch {
 public:
  bool Make(std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    if (!platform::WriteFolder::OpenNamed(tmp != nullptr && *tmp != 0 ? tmp : "/tmp", false,
                                          parent_, error)) {
      return false;
    }
    return parent_.MakeStagingFolder("marziplex-watch-", name_, error) &&
           parent_.OpenBelow(name_, false, folder_, error);
  }
  ~Scratch() {
    std::string ignored;
    if (!name_.empty()) (void)parent_.RemoveTree(name_, ignored);
  }
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const platform::WriteFolder& Folder() const { return folder_; }

 private:
  platform::WriteFolder parent_;
  platform::WriteFolder folder_;
  std::string name_;
};

struct Preview {
  fs::path Manifest;
  fs::path Toolkit;
  fs::path Fallback;  // the demo magazine, for the font and pictures the author has not made
  WatchedIssue Issue;
  int PackedNumber = 0;  // the number of the issue in the scratch folder; 0: none yet
};

// Packs the manifest into the scratch folder; false with the pack's messages in MESSAGES.
bool Pack(Preview& preview, const Scratch& scratch, std::string& messages) {
  std::string error;
  if (!ReadWatchedIssue(preview.Manifest, preview.Fallback, preview.Issue, error)) {
    messages = error + "\n";
    return false;
  }
  std::string issue = IssueName(preview.Issue.Number);
  int status = RunTool({preview.Toolkit.string(), "pack", preview.Manifest.string(), "-o",
                        scratch.Folder().PathOf(issue).string()},
                       messages);
  if (status != 0) return false;
  if (preview.PackedNumber != 0 && preview.PackedNumber != preview.Issue.Number) {
    // Another number: the old file goes, and the index must be made afresh.
    (void)scratch.Folder().RemoveFile(IssueName(preview.PackedNumber), error);
    (void)scratch.Folder().RemoveFile("MRZ.IDX", error);
  }
  preview.PackedNumber = preview.Issue.Number;
  return true;
}

std::unique_ptr<platform::Machine> MachineOn(const ReaderOptions& options, const Scratch& scratch) {
  platform::MachineConfig config;
  config.Directory = scratch.Folder().Path();
  config.Parameters = options.Parameters;
  config.Card = options.Card;
  return std::make_unique<platform::Machine>(config);
}

// The keys that bring a reopened reader back: all of them after a first start (its prompt
// comes again), else those after the prompt.
std::vector<TypedKey> KeysToReplay(const SdlHost& host, const Scratch& scratch) {
  struct stat info {};
  const std::vector<TypedKey>& typed = host.TypedKeys();
  if (!scratch.Folder().Inspect("MRZ.IDX", info)) return typed;
  return {typed.begin() + std::ptrdiff_t(host.KeysBeforeGraphics()), typed.end()};
}

int RunOnce(SdlHost& host, platform::Machine& machine) {
  HostAttachment attachment(machine, host);
  platform::MachineScope scope(machine);
  return RunProgram();
}

// Until a pack succeeds: the messages of each failed one on the text screen and the terminal,
// until a key (the last good issue opens again) or the next change. False when the window is
// closed meanwhile.
bool PackAgain(Preview& preview, const Scratch& scratch, SdlHost& host,
               const ReaderOptions& options) {
  while (true) {
    std::string messages;
    if (Pack(preview, scratch, messages)) return true;
    std::unique_ptr<platform::Machine> screen = MachineOn(options, scratch);
    screen->Con().Write("mrz pack " + preview.Manifest.string() + " failed:\n" + messages);
    host.Reattach(*screen, {});
    host.ShowEndingTextScreen();
    if (host.ClosedAtEnd()) return false;
    if (!host.ReloadRequested()) return true;
  }
}

int WatchInWindow(Preview& preview, const Scratch& scratch, const ReaderOptions& options) {
  std::unique_ptr<platform::Machine> machine = MachineOn(options, scratch);
  std::unique_ptr<SdlHost> host = OpenReaderWindow(*machine, options);
  if (!host) return Unavailable;
  FileWatcher watcher;
  std::vector<TypedKey> replay;
  while (true) {
    std::string error;
    std::vector<fs::path> watched = preview.Issue.Files;
    watched.insert(watched.end(), preview.Issue.Furniture.begin(), preview.Issue.Furniture.end());
    // A folder that cannot be watched is reported; the preview goes on with the others.
    if (!watcher.Start(
            watched, [&host] { host->WakeForReload(); }, error))
      Report(error);
    if (!CopyMagazineFiles(preview.Issue.Furniture, scratch.Folder(), error)) Report(error);
    machine = MachineOn(options, scratch);
    host->Reattach(*machine, std::move(replay));
    int status = RunOnce(*host, *machine);
    if (!host->ReloadRequested()) {
      host->ShowEndingTextScreen();
      return status == 0 && host->Failed() ? 1 : status;
    }
    if (!PackAgain(preview, scratch, *host, options)) return 0;
    replay = KeysToReplay(*host, scratch);
  }
}

}  // namespace

bool CopyMagazineFiles(const std::vector<fs::path>& files, const platform::WriteFolder& folder,
                       std::string& error) {
  bool copied = true;
  for (const fs::path& file : files) {
    std::optional<std::vector<uint8_t>> bytes = ReadFurniture(file);
    std::string failure;
    if (!bytes) {
      failure = "cannot read " + file.string();
    } else if (!folder.WriteFile(UpperName(file), *bytes, failure)) {
      failure = failure.empty() ? "cannot write " + UpperName(file) : failure;
    }
    if (failure.empty()) continue;
    error += (error.empty() ? "" : "\n") + failure;
    copied = false;
  }
  return copied;
}

int RunWatching(const ReaderOptions& options) {
  Preview preview;
  preview.Manifest = options.Watch;
  std::optional<fs::path> toolkit = FindToolkit();
  if (!toolkit) {
    Report("cannot find mrz beside this reader, to pack the manifest with");
    return Unavailable;
  }
  preview.Toolkit = *toolkit;
  std::error_code failure;
  fs::path self = fs::read_symlink("/proc/self/exe", failure);
  if (!failure) preview.Fallback = FindInstalledDemo(self).value_or(fs::path());
  Scratch scratch;
  std::string error;
  if (!scratch.Make(error)) {
    Report(error);
    return 1;
  }
  std::string messages;
  if (!Pack(preview, scratch, messages)) {
    std::fputs(messages.c_str(), stderr);
    Report("cannot pack " + preview.Manifest.string());
    return 1;
  }
  return WatchInWindow(preview, scratch, options);
}

}  // namespace host
