#pragma once
// The one writer. Every file the reader's hosts and the toolkit write on the real machine goes
// through here, so that nothing anyone planted in a folder can redirect a write:
//
// - a file is written to a temporary file created exclusively (O_EXCL, O_NOFOLLOW) under an
//   unpredictable name in the target's own folder, synced, then renamed over the target: it
//   appears whole or not at all, and the temporary name cannot be foreseen or pre-empted;
// - folders are reached one name at a time from a folder held open, never by path, and a link
//   met below the folder the user named is refused, never followed;
// - at the target's own name, whatever stands there (a file, a link, a FIFO, a device) is
//   replaced by the rename, never opened; a folder there is refused.
//
// The one place a link is followed is the path the user typed: an output file named on the
// command line may be a link (to a file, or to /dev/null), followed as a shell's `>` would.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A folder held open for writing into.
class WriteFolder {
 public:
  WriteFolder() = default;
  WriteFolder(const WriteFolder&) = delete;
  WriteFolder& operator=(const WriteFolder&) = delete;
  WriteFolder(WriteFolder&& other) noexcept;
  WriteFolder& operator=(WriteFolder&& other) noexcept;
  ~WriteFolder();

  // The folder the user named (an option, a setting, $XDG_DATA_HOME): the path, links on it
  // included, is taken as given. With CREATE it and its missing parents are made.
  static bool OpenNamed(const std::filesystem::path& path, bool create, WriteFolder& folder,
                        std::string& error);

  // A folder below this one, reached one name at a time; with CREATE the missing ones are made
  // (mkdir is exclusive: it never reuses what someone put there). A link, or anything else
  // that is not a folder, on the way is refused.
  bool OpenBelow(const std::filesystem::path& relative, bool create, WriteFolder& folder,
                 std::string& error) const;

  // Puts BYTES at NAME (one name, no slash), replacing whatever is there except a folder.
  // A new file gets the usual permissions (0666 less the umask), a replaced regular file keeps
  // its own.
  bool WriteFile(const std::string& name, std::span<const uint8_t> bytes, std::string& error) const;
  bool WriteFile(const std::string& name, const std::string& text, std::string& error) const;

  // Removes NAME if it is not a folder (a link goes as a link); true when nothing is left.
  bool RemoveFile(const std::string& name, std::string& error) const;
  // NAME made a second name of the regular file `source` holds under the same name, the one
  // whose identity `expected` gives (the file a caller opened and read there); false, with
  // nothing left at NAME, when the link cannot be made or leads anywhere else.
  bool LinkFrom(const WriteFolder& source, const std::string& name,
                const struct stat& expected) const;
  // Removes the folder NAME and everything in it, following no link.
  bool RemoveTree(const std::string& name, std::string& error) const;

  // What stands at NAME, the link itself for a link: false when nothing does.
  bool Inspect(const std::string& name, struct stat& info) const;
  // The names in the folder, "." and ".." left out, unsorted.
  std::vector<std::string> Names() const;

  // A new, empty folder in this one under an unpredictable name starting with PREFIX
  // (mkdtemp), for a tree that is built whole and then put in place with ReplaceFolder.
  bool MakeStagingFolder(const std::string& prefix, std::string& name, std::string& error) const;
  // Puts the folder STAGED in place as NAME. What stood at NAME (an earlier output, checked
  // by the caller) is exchanged with it in one step where the system can, then removed.
  bool ReplaceFolder(const std::string& staged, const std::string& name, std::string& error) const;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path PathOf(const std::string& name) const {
    return path_ == "." ? std::filesystem::path(name) : path_ / name;
  }

 private:
  WriteFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

// A file written a piece at a time, for outputs too large to hold in memory: it stays under
// its temporary name until Commit, and is removed if the object goes before that.
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  bool Begin(const WriteFolder& folder, const std::string& name, std::string& error);
  bool Append(std::span<const uint8_t> bytes, std::string& error);
  bool Append(const std::string& text, std::string& error);
  // Syncs the file, sets its permissions and renames it over the target.
  bool Commit(std::string& error);

 private:
  void Discard();
  int folderFd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string temporary_;
  std::filesystem::path shownPath_;
  mode_t mode_ = 0;
};

// A file the user named (`-o FILE`, `shot:FILE`): FILE itself may be a link, followed as a
// shell would follow it. A regular file, or a link to one, is replaced in its own folder; a
// device or a FIFO, or a link to one, is written through (`-o /dev/null`); a folder or a
// dangling link is refused. The folder FILE lies in must exist.
bool WriteNamedFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    std::string& error);

// Random letters and digits for unpredictable names.
std::string RandomName(size_t length);

}  // namespace platform
