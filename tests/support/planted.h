#pragma once
// Names planted where a writer writes, and a file of the user's outside that must never change:
// the pieces of the tests that hold every writer to "nothing planted redirects a write".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_machine.h"

namespace testing_support {

inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// What stands at PATH, a link itself for a link: "nothing", "link", "file", "fifo", "folder".
inline std::string KindAt(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  return S_ISDIR(info.st_mode) ? "folder" : "other";
}

// The things planted: a link to the user's file, a link to a file that does not exist (a write
// through it would create it), a FIFO (a write through it would block), a folder, and a link to
// a folder of the user's (a write below it would land there).
enum class Planted { Link, Dangling, Fifo, Folder, FolderLink };
inline const char* NameOf(Planted planted) {
  switch (planted) {
    case Planted::Link:
      return "a link";
    case Planted::Dangling:
      return "a dangling link";
    case Planted::Fifo:
      return "a FIFO";
    case Planted::Folder:
      return "a folder";
    case Planted::FolderLink:
      return "a link to a folder";
  }
  return "";
}

// A folder holding the user's private file (victim, mode 0600), the folder of theirs a link may
// lead to (theirs/, with a file in it) and the place a dangling link names (created, absent).
class UserFiles {
 public:
  UserFiles() {
    dir_.WriteFile("victim", "the user's own words");
    std::filesystem::permissions(
        Victim(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directory(Theirs());
    dir_.WriteFile("theirs/ISSUE009.MRZ", "another magazine's issue");
  }
  std::filesystem::path Victim() const { return dir_.Path() / "victim"; }
  std::filesystem::path Theirs() const { return dir_.Path() / "theirs"; }
  std::filesystem::path Created() const { return dir_.Path() / "created"; }

  void Plant(Planted planted, const std::filesystem::path& at) const {
    std::filesystem::create_directories(at.parent_path());
    switch (planted) {
      case Planted::Link:
        std::filesystem::create_symlink(Victim(), at);
        break;
      case Planted::Dangling:
        std::filesystem::create_symlink(Created(), at);
        break;
      case Planted::Fifo:
        ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << at;
        break;
      case Planted::Folder:
        std::filesystem::create_directory(at);
        break;
      case Planted::FolderLink:
        std::filesystem::create_directory_symlink(Theirs(), at);
        break;
    }
  }

  // Nothing of the user's changed: the file's words and mode, their folder's one file, and
  // nothing made where the dangling link pointed.
  void ExpectUnchanged(const std::string& what) const {
    EXPECT_EQ(FileText(Victim()), "the user's own words") << what;
    EXPECT_EQ(ModeOf(Victim()), 0600u) << what;
    EXPECT_EQ(FileText(Theirs() / "ISSUE009.MRZ"), "another magazine's issue") << what;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Theirs())) {
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << what;
    EXPECT_EQ(KindAt(Created()), "nothing") << what;
  }

 private:
  TempDir dir_;
};

}  // namespace testing_support
