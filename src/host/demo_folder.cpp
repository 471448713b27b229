#include "host/demo_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#ifndef MARZIPLEX_DEMO_DIR
#define MARZIPLEX_DEMO_DIR ""
#endif

namespace host {
namespace fs = std::filesystem;
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsIssueName(const std::string& name) {
  std::string upper = Upper(name);
  return upper.size() >= 9 && upper.rfind("ISSUE", 0) == 0 &&
         upper.compare(upper.size() - 4, 4, ".MRZ") == 0;
}

// Copies one file through a temporary name, keeping its time so that the next comparison
// sees the two as the same.
bool CopyFile(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code failure;
  fs::path temporary = to;
  temporary += ".copying";
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, failure);
  if (!failure) fs::last_write_time(temporary, fs::last_write_time(from, failure), failure);
  if (!failure) fs::rename(temporary, to, failure);
  if (failure) {
    fs::remove(temporary, failure);
    error = "cannot copy " + from.string() + " to " + to.string() + ": " + failure.message();
    return false;
  }
  return true;
}

// The magazine's own files: its issues, its font and its pictures. The reader's index and
// anything else a build tree's folder has gathered stay behind.
bool IsMagazineFile(const std::string& name) {
  std::string upper = Upper(name);
  bool picture = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".PCX") == 0;
  return IsIssueName(name) || upper == "FONT.DAT" || picture;
}

bool NeedsCopy(const fs::path& from, const fs::path& to) {
  std::error_code failure;
  if (!fs::is_regular_file(fs::symlink_status(to, failure))) return true;
  return fs::last_write_time(from, failure) > fs::last_write_time(to, failure);
}

// Removes the copy's issue files that the installed magazine does not have; true if any went.
bool RemoveWithdrawnIssues(const fs::path& installed, const fs::path& copy) {
  bool removed = false;
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(copy, failure)) {
    std::string name = entry.path().filename().string();
    if (IsIssueName(name) && !fs::exists(installed / name, failure)) {
      removed = fs::remove(entry.path(), failure) || removed;
    }
  }
  return removed;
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

fs::path UserDemoFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && fs::path(dataHome).is_absolute()) {
    return fs::path(dataHome) / "marziplex" / "demo";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return fs::path(home) / ".local" / "share" / "marziplex" / "demo";
}

bool RefreshDemoCopy(const fs::path& installed, const fs::path& copy, std::string& error) {
  std::error_code failure;
  fs::create_directories(copy, failure);
  if (failure || !fs::is_directory(copy, failure)) {
    error = "cannot make the folder " + copy.string() + ": " + failure.message();
    return false;
  }
  bool issuesChanged = RemoveWithdrawnIssues(installed, copy);
  for (const fs::directory_entry& entry : fs::directory_iterator(installed, failure)) {
    if (!entry.is_regular_file(failure) || !IsMagazineFile(entry.path().filename().string())) {
      continue;
    }
    fs::path target = copy / entry.path().filename();
    if (!NeedsCopy(entry.path(), target)) continue;
    if (!CopyFile(entry.path(), target, error)) return false;
    issuesChanged = issuesChanged || IsIssueName(entry.path().filename().string());
  }
  if (failure) {
    error = "cannot read " + installed.string() + ": " + failure.message();
    return false;
  }
  if (issuesChanged) fs::remove(copy / "MRZ.IDX", failure);
  return true;
}

bool FolderHasIssues(const fs::path& folder) {
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    if (IsIssueName(entry.path().filename().string())) return true;
  }
  return false;
}

}  // namespace host
