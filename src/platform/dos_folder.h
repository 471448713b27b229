#pragma once
// What the DOS file system sees of a host folder: the DOS names of its entries, read once and
// kept until the folder changes, and what each entry is when reached from inside the folder.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// True when a DOS name (upper or lower case) matches a pattern with ? and * in name and extension.
bool DosWildcardMatch(const std::string& pattern, const std::string& name);
// The DOS name of a host file name, or "" when the name is not a valid 8.3 name.
std::string DosNameOf(const std::string& hostName);

// One folder's entries under their DOS names. Of host names that differ only in case the
// folder shows the first in byte order; the others are not there for the program.
class FolderListing {
 public:
  struct Name {
    std::string Dos;
    std::string Host;
  };

  // Reads the folder again unless it is known not to have changed since the last reading.
  void Refresh(const std::filesystem::path& dir);
  // The entries in the host's directory order.
  const std::vector<Name>& InOrder() const { return names_; }
  // The host name of a DOS name, or nullptr.
  const std::string* HostNameOf(const std::string& dosName) const;

 private:
  bool Unchanged(const std::filesystem::path& dir) const;
  void Read(const std::filesystem::path& dir);

  std::vector<Name> names_;
  std::unordered_map<std::string, size_t> byDos_;
  bool trusted_ = false;  // the reading may be reused while the folder's times stay the same
  dev_t device_ = 0;
  ino_t inode_ = 0;
  timespec modified_{};
  timespec changed_{};
};

// What an entry is for the program. Links are followed only while they stay inside the
// folder; anything else is Hidden.
struct EntryKind {
  enum Type { Hidden, File, Directory };
  Type Is = Hidden;
  uint64_t Size = 0;
  bool ReadOnly = false;
};

// realRoot is the folder with its links resolved.
EntryKind Inspect(const std::filesystem::path& realRoot, const std::filesystem::path& entry);

// The path with every link resolved, when it exists and lies inside realRoot; else empty.
std::filesystem::path RealPathInside(const std::filesystem::path& realRoot,
                                     const std::filesystem::path& path);

}  // namespace platform
