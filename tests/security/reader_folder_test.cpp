// The whole reader on hostile magazine folders: for every file it opens or writes, a link out
// of the folder, a link inside it, a FIFO, a device and a folder in its place. Nothing outside
// the folder may change, nothing may block, and each case ends with its documented message and
// status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/reader.h"
#include "support/test_machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct Outcome {
  int Status;
  std::string Said;  // stdout and stderr
};

Outcome RunHeadless(const fs::path& folder, const std::string& keys) {
  host::ReaderOptions options;
  options.Headless = true;
  options.Directory = folder;
  options.Keys = keys;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = host::RunReader(options);
  std::string out = testing::internal::GetCapturedStdout();
  return Outcome{status, out + testing::internal::GetCapturedStderr()};
}

fs::path Build() {
  const char* build = std::getenv("MARZIPLEX_BUILD");
  return build == nullptr ? fs::path() : fs::path(build);
}

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo magazine with its index, and a file of the user's beside it.
struct Magazine {
  Magazine() {
    const fs::path demo = Build() / "demo";
    for (const char* name :
         {"ISSUE001.MRZ", "ISSUE002.MRZ", "FONT.DAT", "marziple.pcx", "CREDITS.PCX"}) {
      fs::copy_file(demo / name, folder.Path() / name);
    }
    std::vector<uint8_t> index(999, 0);
    index[0] = index[1] = 1;
    folder.WriteFile("MRZ.IDX", index);
    outside.WriteFile("bashrc", Secret);
  }
  fs::path operator/(const std::string& name) const { return folder.Path() / name; }
  // Everything in the folder that is neither the magazine's nor planted by the case.
  std::vector<std::string> Leftovers(const std::string& planted) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
      std::string name = entry.path().filename().string();
      if (name == planted || name == "REAL.BIN" || name == "MRZ.IDX") continue;
      if (name.find(".TMP") != std::string::npos || name.find(".tmp") != std::string::npos) {
        names.push_back(name);
      }
    }
    return names;
  }
  static constexpr const char* Secret = "export PATH=$HOME/bin:$PATH\n";
  TempDir outside;
  TempDir folder;
};

enum class Kind { LinkOut, LinkIn, Fifo, DeviceLink, DeviceNode, Folder };

const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::LinkOut:
      return "a link out of the folder";
    case Kind::LinkIn:
      return "a link inside the folder";
    case Kind::Fifo:
      return "a FIFO";
    case Kind::DeviceLink:
      return "a link to /dev/zero";
    case Kind::DeviceNode:
      return "a device";
    case Kind::Folder:
      return "a folder";
  }
  return "";
}

// Puts the hostile entry in place of NAME; false when this machine cannot make it.
bool Plant(const Magazine& magazine, const std::string& name, Kind kind) {
  const fs::path path = magazine / name;
  if (kind == Kind::LinkIn && fs::exists(path)) fs::rename(path, magazine / "REAL.BIN");
  fs::remove_all(path);
  switch (kind) {
    case Kind::LinkOut:
      fs::create_symlink(magazine.outside.Path() / "bashrc", path);
      return true;
    case Kind::LinkIn:
      if (!fs::exists(magazine / "REAL.BIN")) std::ofstream(magazine / "REAL.BIN") << "x";
      fs::create_symlink("REAL.BIN", path);
      return true;
    case Kind::Fifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Kind::DeviceLink:
      fs::create_symlink("/dev/zero", path);
      return true;
    case Kind::DeviceNode:
      return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;  // as /dev/zero
    case Kind::Folder:
      return fs::create_directory(path);
  }
  return false;
}

struct Expected {
  int Status;
  const char* Said;  // "" when the reader says nothing
};

// The file, what the reader does when it is there but not for it (a link out, a FIFO, a
// device: it counts as missing) and when a folder stands in its place (found, but opening it
// is I/O error 5). A link inside the folder is followed and the magazine works as ever.
struct Target {
  const char* Name;
  Expected Missing;
  Expected Folder;
};

const Target Targets[] = {
    // A listed issue that is gone is a stale index: the reader rescans.
    {"ISSUE001.MRZ", {0, ""}, {5, "I/O error 5 (file access denied): ISSUE001.MRZ"}},
    {"FONT.DAT",
     {1, "Errorcode: 7\nCould not find FONT.DAT"},
     {5, "I/O error 5 (file access denied): FONT.DAT"}},
    {"marziple.pcx",
     {1, "Errorcode: 6\nCould not find MARZIPLE.PCX."},
     {5, "I/O error 5 (file access denied): marziple.pcx"}},
    {"CREDITS.PCX", {0, ""}, {5, "I/O error 5 (file access denied): CREDITS.PCX"}},
    // No index: the first start builds one, and the prompt takes the first key.
    {"MRZ.IDX",
     {0, "MRZ.IDX not found.  Running Folvex.MakeIdx."},
     {5, "I/O error 5 (file access denied): MRZ.IDX"}},
    // The temporary name the index was once written under is nothing to the reader now.
    {"MRZIDX.TMP", {0, ""}, {0, ""}},
    {"mrzidx.tmp", {0, ""}, {0, ""}},
};

TEST(HostileFolder, NothingOutsideTheFolderChangesAndEveryCaseEndsAsDocumented) {
  if (!fs::exists(Build() / "demo" / "FONT.DAT")) GTEST_SKIP() << "no demo magazine";
  const Kind kinds[] = {Kind::LinkOut,    Kind::LinkIn,     Kind::Fifo,
                        Kind::DeviceLink, Kind::DeviceNode, Kind::Folder};
  for (const Target& target : Targets) {
    for (Kind kind : kinds) {
      Magazine magazine;
      if (!Plant(magazine, target.Name, kind)) continue;
      const std::string what = std::string(target.Name) + " as " + NameOf(kind);
      // Open issue 1, back to the list, rescan.
      Outcome run = RunHeadless(magazine.folder.Path(), "Enter Esc F12");
      Expected expected = kind == Kind::LinkIn   ? Expected{0, ""}
                          : kind == Kind::Folder ? target.Folder
                                                 : target.Missing;
      EXPECT_EQ(run.Status, expected.Status) << what << "\n" << run.Said;
      if (*expected.Said != 0) {
        EXPECT_NE(run.Said.find(expected.Said), std::string::npos) << what << "\n" << run.Said;
      } else {
        EXPECT_EQ(run.Said.find("rror"), std::string::npos) << what << "\n" << run.Said;
      }
      EXPECT_EQ(Text(magazine.outside.Path() / "bashrc"), Magazine::Secret) << what;
      EXPECT_EQ(magazine.Leftovers(target.Name), std::vector<std::string>{}) << what;
      // The index is a file of its own whenever the reader got as far as writing it.
      if (run.Status == 0) {
        EXPECT_FALSE(fs::is_symlink(magazine / "MRZ.IDX")) << what;
        std::error_code error;
        EXPECT_EQ(fs::file_size(magazine / "MRZ.IDX", error), 999u) << what;
      }
    }
  }
}

TEST(HostileFolder, AWriteCutByTheFileSizeLimitIsAWriteFaultAndLeavesTheOldIndex) {
  if (!fs::exists(Build() / "demo" / "FONT.DAT")) GTEST_SKIP() << "no demo magazine";
  Magazine magazine;
  const std::string before = Text(magazine / "MRZ.IDX");
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 512;  // less than the index, more than the message
  ::setrlimit(RLIMIT_FSIZE, &small);
  Outcome run = RunHeadless(magazine.folder.Path(), "F12");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(run.Status, 29) << run.Said;
  EXPECT_NE(run.Said.find("I/O error 29 (write fault): MRZ.IDX"), std::string::npos) << run.Said;
  EXPECT_EQ(Text(magazine / "MRZ.IDX"), before);
  EXPECT_EQ(magazine.Leftovers(""), std::vector<std::string>{});
}

TEST(HostileFolder, TwentyReadersRescanningAtOnceAllSucceed) {
  const fs::path reader = Build() / "src" / "host" / "marziplex";
  if (!fs::exists(Build() / "demo" / "FONT.DAT") || !fs::exists(reader)) {
    GTEST_SKIP() << "no demo magazine or reader";
  }
  Magazine magazine;
  const std::string folder = magazine.folder.Path().string();
  std::vector<pid_t> readers;
  for (int i = 0; i < 20; ++i) {
    std::vector<std::string> args = {reader.string(), "--headless", "-C",
                                     folder,          "--keys",     "F12 F12 F12 F12 F12"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    readers.push_back(pid);
  }
  int succeeded = 0;
  for (pid_t pid : readers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
  }
  EXPECT_EQ(succeeded, 20);
  std::vector<uint8_t> index(999, 0);
  index[0] = index[1] = 1;
  EXPECT_EQ(Text(magazine / "MRZ.IDX"), std::string(index.begin(), index.end()));
  EXPECT_EQ(magazine.Leftovers(""), std::vector<std::string>{});
}

}  // namespace
