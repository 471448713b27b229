#include "platform/magazine_source.h"

#include <cstdio>
#include <cstdlib>

#include "platform/archive_source.h"
#include "platform/dos_folder.h"
#include "platform/file_writer.h"

namespace platform {

std::filesystem::path UserStateHome() {
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  if (stateHome != nullptr && std::filesystem::path(stateHome).is_absolute()) return stateHome;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::filesystem::path(home) / ".local" / "state";
}

namespace {

// An issue datafile named as the magazine (a file manager opening one) stands for its folder.
bool IsIssueFile(const std::filesystem::path& path) {
  std::error_code failure;
  return std::filesystem::is_regular_file(path, failure) &&
         DosWildcardMatch("ISSUE???.MRZ", DosNameOf(path.filename().string()));
}

}  // namespace

bool IsArchiveSource(const std::filesystem::path& path) {
  std::error_code failure;
  if (std::filesystem::is_regular_file(path, failure)) return !IsIssueFile(path);
  return std::filesystem::is_directory(path, failure) && IsFolderOfArchives(path);
}

bool OpenMagazineSource(const std::filesystem::path& path, MagazineSource& source,
                        std::string& error) {
  source = MagazineSource{};
  if (IsIssueFile(path)) {
    source.Directory = path.has_parent_path() ? path.parent_path() : ".";
    return true;
  }
  if (!IsArchiveSource(path)) {
    source.Directory = path;
    return true;
  }
  std::unique_ptr<ArchiveSource> archive = ArchiveSource::Open(path, error);
  if (!archive) return false;
  for (const std::string& problem : archive->Problems()) {
    std::fprintf(stderr, "marziplex: %s\n", problem.c_str());
  }
  std::filesystem::path stateHome = UserStateHome();
  if (stateHome.empty()) {
    error = "neither XDG_STATE_HOME nor HOME is set: there is no folder for the index";
    return false;
  }
  WriteFolder home;
  WriteFolder index;
  if (!WriteFolder::OpenNamed(stateHome, true, home, error) ||
      !home.OpenBelow(std::filesystem::path("marziplex") / "index" / archive->Digest(), true, index,
                      error)) {
    return false;
  }
  source.Directory = index.Path();
  source.Members = std::move(archive);
  return true;
}

}  // namespace platform
