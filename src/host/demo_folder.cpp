#include "host/demo_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>
#include <vector>

#include "platform/file_writer.h"

#ifndef MARZIPLEX_DEMO_DIR
#define MARZIPLEX_DEMO_DIR ""
#endif

namespace host {
namespace fs = std::filesystem;
namespace {

const char* const CopyBelowDataHome = "marziplex/demo";

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsIssueName(const std::string& name) {
  std::string upper = Upper(name);
  return upper.size() >= 9 && upper.rfind("ISSUE", 0) == 0 &&
         upper.compare(upper.size() - 4, 4, ".MRZ") == 0;
}

// The magazine's own files: its issues, its font and its pictures. The reader's index and
// anything else a build tree's folder has gathered stay behind.
bool IsMagazineFile(const std::string& name) {
  std::string upper = Upper(name);
  bool picture = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".PCX") == 0;
  return IsIssueName(name) || upper == "FONT.DAT" || picture;
}

bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The copy's file is missing, not a regular file (whatever else stands there is replaced) or
// older than the installed one.
bool NeedsCopy(const struct stat& installed, const platform::WriteFolder& copy,
               const std::string& name) {
  struct stat copied {};
  if (!copy.Inspect(name, copied) || !S_ISREG(copied.st_mode)) return true;
  return Newer(installed.st_mtim, copied.st_mtim);
}

// Closes the descriptor however the copy ends.
struct Descriptor {
  explicit Descriptor(int fd) : Fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  int Fd;
};

bool StreamInto(int from, platform::StagedFile& to, std::string& error) {
  std::vector<uint8_t> buffer(size_t(64) << 10);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!to.Append(std::span(buffer.data(), size_t(n)), error)) return false;
  }
}

// Copies one installed file into the copy's folder, replacing whatever stands at its name
// except a folder, and gives it the installed file's time so that the next comparison sees the
// two as the same. The time is set on the name through the folder without following a link:
// should something replace the file meanwhile, no file elsewhere is touched.
bool CopyFile(const fs::path& from, const platform::WriteFolder& copy, const std::string& name,
              std::string& error) {
  Descriptor in{::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat info {};
  if (in.Fd < 0 || ::fstat(in.Fd, &info) != 0) {
    error = "cannot read " + from.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "cannot read " + from.string() + ": not a regular file";
    return false;
  }
  platform::StagedFile file;
  if (!file.Begin(copy, name, error)) return false;
  if (!StreamInto(in.Fd, file, error)) {
    if (error.empty()) error = "cannot read " + from.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!file.Commit(error)) return false;
  // A time not kept only means the file is copied again next time.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  ::utimensat(copy.Descriptor(), name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return true;
}

// Removes the copy's issue files that the installed magazine does not have (a link goes as a
// link; a folder of that name is no issue and stays); true in REMOVED if any went.
bool RemoveWithdrawnIssues(const fs::path& installed, const platform::WriteFolder& copy,
                           bool& removed, std::string& error) {
  std::error_code failure;
  for (const std::string& name : copy.Names()) {
    struct stat info {};
    if (!IsIssueName(name) || fs::exists(installed / name, failure)) continue;
    if (!copy.Inspect(name, info) || S_ISDIR(info.st_mode)) continue;
    if (!copy.RemoveFile(name, error)) return false;
    removed = true;
  }
  return true;
}

// The installed magazine's files, its own regular files only.
bool InstalledFiles(const fs::path& installed, std::vector<fs::path>& files, std::string& error) {
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(installed, failure)) {
    if (entry.is_regular_file(failure) && IsMagazineFile(entry.path().filename().string())) {
      files.push_back(entry.path());
    }
  }
  if (failure) error = "cannot read " + installed.string() + ": " + failure.message();
  return !failure;
}

bool OpenCopy(const fs::path& dataHome, platform::WriteFolder& copy, std::string& error) {
  platform::WriteFolder home;
  return platform::WriteFolder::OpenNamed(dataHome, true, home, error) &&
         home.OpenBelow(CopyBelowDataHome, true, copy, error);
}

}  // namespace

std::vector<fs::path> DemoCandidates(const fs::path& executable) {
  fs::path folder = executable.parent_path();
  std::vector<fs::path> candidates = {folder / ".." / "share" / "marziplex" / "demo",
                                      folder / ".." / ".." / "demo"};
  if (std::string(MARZIPLEX_DEMO_DIR) != "") candidates.emplace_back(MARZIPLEX_DEMO_DIR);
  return candidates;
}

std::optional<fs::path> FindInstalledDemo(const fs::path& executable) {
  std::error_code failure;
  for (const fs::path& candidate : DemoCandidates(executable)) {
    if (fs::is_regular_file(candidate / "FONT.DAT", failure)) {
      return fs::weakly_canonical(candidate, failure);
    }
  }
  return std::nullopt;
}

fs::path UserDataHome() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && fs::path(dataHome).is_absolute()) return dataHome;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return fs::path(home) / ".local" / "share";
}

fs::path DemoCopyIn(const fs::path& dataHome) { return dataHome / CopyBelowDataHome; }

bool RefreshDemoCopy(const fs::path& installed, const fs::path& dataHome, std::string& error) {
  std::vector<fs::path> files;
  platform::WriteFolder copy;
  bool issuesChanged = false;
  if (!InstalledFiles(installed, files, error) || !OpenCopy(dataHome, copy, error) ||
      !RemoveWithdrawnIssues(installed, copy, issuesChanged, error)) {
    return false;
  }
  for (const fs::path& file : files) {
    std::string name = file.filename().string();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !NeedsCopy(info, copy, name)) continue;
    if (!CopyFile(file, copy, name, error)) return false;
    issuesChanged = issuesChanged || IsIssueName(name);
  }
  return !issuesChanged || copy.RemoveFile("MRZ.IDX", error);
}

bool FolderHasIssues(const fs::path& folder) {
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    if (IsIssueName(entry.path().filename().string())) return true;
  }
  return false;
}

}  // namespace host
