/*
 * Writes files and folder trees relative to folders held open by descriptor. A WriteFolder owns
 * such a descriptor, and its methods reach entries by single names below it. A StagedFile is used
 * in the order Begin, Append, Commit: the data gathers in a temporary file beside the target until
 * a rename puts it in place, and a failed write or commit removes the temporary file. WriteFile
 * and WriteNamedFile both run that sequence, the latter after resolving a link and after sending
 * devices, FIFOs and sockets to a direct write. Failures come back as false, mostly with a message
 * for the user.
 */
#include "platform/file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;
namespace {

// The longest part of the target's name a temporary name repeats, so that one made for a name
// near the system's limit of 255 bytes still fits.
constexpr size_t TemporaryStemLength = 200;
// Bounds the retries when a random name is already taken; any other error ends them at once.
constexpr int NameAttempts = 16;

std::string Explain(const fs::path& path, const std::string& what, int error) {
  return path.string() + ": " + what + ": " + std::strerror(error);
}

mode_t UsualMode() {
  // The mask can only be read by setting it, so the second call puts it back. A mask of 022 gives
  // 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A write may take only part of the bytes, so the loop goes on from what was written. On false,
// errno holds the cause for the caller's message; an empty span succeeds without a write.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing sets no errno, so one is supplied here, and the loop ends instead of
    // spinning.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    written += size_t(n);
  }
  return true;
}

bool OneName(const std::string& name) {
  // A slash or ".." would lead out of the folder the descriptor holds.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Opens the folder NAME inside FOLDER without following a link; with CREATE, made first when
// missing.
int OpenChildFolder(int folder, const std::string& name, bool create) {
  // An existing entry is no error yet: the open below decides whether it is a real folder, since
  // it refuses links and files.
  if (create && ::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool RemoveTreeAt(int folder, const std::string& name) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A file or a link cannot be opened this way and is removed by its name. For a folder that
  // cannot be opened, unlinkat without AT_REMOVEDIR fails, and so does the removal. An entry
  // already gone counts as removed.
  if (fd < 0) return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
  // From here the listing owns fd, and closedir closes it; only when fdopendir fails must it be
  // closed by hand.
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  bool removed = true;
  while (dirent* entry = ::readdir(listing)) {
    std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    struct stat info {};
    if (::fstatat(fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // The call stands before the && so that the remaining entries are still removed after one
      // has failed.
      removed = RemoveTreeAt(fd, child) && removed;
    } else {
      removed = (::unlinkat(fd, child.c_str(), 0) == 0 || errno == ENOENT) && removed;
    }
  }
  ::closedir(listing);
  return removed && (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool IsFifo(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool WriteThrough(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  // Opened without waiting for a FIFO's reader: with none, the writer would wait for ever.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENXIO can also come from a device or a socket, so the path is checked before the message
    // speaks of a FIFO.
    error = errno == ENXIO && IsFifo(path) ? path.string() + ": is a FIFO nobody reads; not written"
                                           : Explain(path, "cannot write", errno);
    return false;
  }
  // Once open, the bytes go as to any file, waiting for a slow reader to take them.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool written = WriteAll(fd, bytes);
  // Saved at once, because close may overwrite errno.
  int failure = errno;
  // Close can report a write error that came late. It counts only when the writing itself
  // succeeded, so the first cause is the one reported.
  if (::close(fd) != 0 && written) {
    written = false;
    failure = errno;
  }
  if (!written) error = Explain(path, "cannot write", failure);
  return written;
}

}  // namespace

std::string RandomName(size_t length) {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name(length, 'x');
  std::vector<uint8_t> random(length);
  size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the buffer
  // is filled in steps.
  while (got < length) {
    ssize_t n = ::getrandom(random.data() + got, length - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  // The size of Letters includes the closing zero, hence the minus one: 62 letters are in use, and
  // a byte of 200 gives index 14, the 'o'.
  for (size_t i = 0; i < length; ++i) name[i] = Letters[random[i] % (sizeof Letters - 1)];
  return name;
}

// The descriptor has one owner: the source is set to -1 so that its destructor does not close what
// now belongs here.
WriteFolder::WriteFolder(WriteFolder&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

WriteFolder& WriteFolder::operator=(WriteFolder&& other) noexcept {
  // Without this test a move onto itself would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

WriteFolder::~WriteFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool WriteFolder::OpenNamed(const fs::path& path, bool create, WriteFolder& folder,
                            std::string& error) {
  // An empty path is what parent_path gives for a bare file name, and it means the current folder.
  fs::path shown = path.empty() ? fs::path(".") : path;
  if (create) {
    std::error_code made;
    fs::create_directories(shown, made);
    if (made) {
      error = shown.string() + ": cannot make the folder: " + made.message();
      return false;
    }
  }
  // O_NOFOLLOW is left out here, unlike in OpenChildFolder, because links on the path the user
  // named are followed.
  int fd = ::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOTDIR ? shown.string() + ": is not a folder"
                             : Explain(shown, "cannot open the folder", errno);
    return false;
  }
  // The move assignment closes the folder this object held before, if any.
  folder = WriteFolder(fd, shown);
  return true;
}

bool WriteFolder::OpenBelow(const fs::path& relative, bool create, WriteFolder& folder,
                            std::string& error) const {
  // The walk closes each folder as it leaves it, so it starts from a duplicate and this object's
  // own descriptor stays open. An empty relative path yields a second descriptor for this same
  // folder.
  int current = ::dup(fd_);
  fs::path shown = path_;
  if (current < 0) {
    error = Explain(shown, "cannot open the folder", errno);
    return false;
  }
  for (const fs::path& part : relative) {
    std::string name = part.string();
    // A trailing slash produces an empty last part: "a/b/" is walked as "a", "b" and "".
    if (name.empty() || name == ".") continue;
    shown /= name;
    // This also refuses an absolute path, whose first part is "/".
    if (!OneName(name)) {
      ::close(current);
      error = shown.string() + ": not a folder name to write into";
      return false;
    }
    int next = OpenChildFolder(current, name, create);
    int failure = errno;
    ::close(current);
    if (next < 0) {
      // Either error can result when O_NOFOLLOW and O_DIRECTORY meet a link, so both lead to the
      // same message.
      error = failure == ELOOP || failure == ENOTDIR
                  ? shown.string() + ": is not a folder (a link or a file is in the way); not " +
                        "written through it"
                  : Explain(shown, create ? "cannot make the folder" : "cannot open the folder",
                            failure);
      return false;
    }
    current = next;
  }
  folder = WriteFolder(current, shown);
  return true;
}

bool WriteFolder::WriteFile(const std::string& name, std::span<const uint8_t> bytes,
                            std::string& error) const {
  StagedFile file;
  // The chain stops at the first failure, and the destructor clears up whatever Begin left behind.
  return file.Begin(*this, name, error) && file.Append(bytes, error) && file.Commit(error);
}

bool WriteFolder::WriteFile(const std::string& name, const std::string& text,
                            std::string& error) const {
  return WriteFile(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                   error);
}

bool WriteFolder::RemoveFile(const std::string& name, std::string& error) const {
  if (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  error = Explain(PathOf(name), "cannot remove", errno);
  return false;
}

bool WriteFolder::LinkFrom(const WriteFolder& source, const std::string& name,
                           const struct stat& expected) const {
  // linkat without AT_SYMLINK_FOLLOW links a link itself, never its target; what stands at the
  // new name is then checked to be the very file expected.
  if (::linkat(source.fd_, name.c_str(), fd_, name.c_str(), 0) != 0) return false;
  struct stat linked {};
  if (::fstatat(fd_, name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(linked.st_mode) &&
      linked.st_ino == expected.st_ino && linked.st_dev == expected.st_dev) {
    return true;
  }
  ::unlinkat(fd_, name.c_str(), 0);
  return false;
}

bool WriteFolder::RemoveTree(const std::string& name, std::string& error) const {
  if (RemoveTreeAt(fd_, name)) return true;
  error = Explain(PathOf(name), "cannot remove", errno);
  return false;
}

bool WriteFolder::Inspect(const std::string& name, struct stat& info) const {
  return ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> WriteFolder::Names() const {
  std::vector<std::string> names;
  // A fresh open gives a read position of its own; a duplicate would share it with fd_, and a
  // second call could start at the end. It also gives closedir a descriptor to close other than
  // fd_.
  int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (listing == nullptr) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  while (dirent* entry = ::readdir(listing)) {
    std::string child = entry->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  ::closedir(listing);
  return names;
}

bool WriteFolder::MakeStagingFolder(const std::string& prefix, std::string& name,
                                    std::string& error) const {
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    // mkdirat tests and creates in one step, so a name that is taken shows up as EEXIST and the
    // next attempt draws another.
    std::string candidate = prefix + RandomName(12);
    if (::mkdirat(fd_, candidate.c_str(), 0777) == 0) {
      name = candidate;
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = Explain(path_, "cannot make a folder in", errno);
  return false;
}

bool WriteFolder::ReplaceFolder(const std::string& staged, const std::string& name,
                                std::string& error) const {
  // The exchange leaves no moment at which NAME is missing. If the removal after it fails, the
  // result is false although the new folder is already in place.
  if (::renameat2(fd_, staged.c_str(), fd_, name.c_str(), RENAME_EXCHANGE) == 0) {
    // The earlier output now stands at the staged name.
    return RemoveTree(staged, error);
  }
  // ENOENT arises when nothing stands at NAME yet; EINVAL and ENOSYS mean that the file system or
  // the kernel has no exchange. These go on to a plain rename.
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) {
    error = Explain(PathOf(name), "cannot be replaced", errno);
    return false;
  }
  if (::renameat(fd_, staged.c_str(), fd_, name.c_str()) != 0) {
    error = Explain(PathOf(name), "cannot be written", errno);
    return false;
  }
  return true;
}

StagedFile::~StagedFile() { Discard(); }

// The temporary file is removed through folderFd_, so that descriptor is closed after it. The
// fields are reset, which makes a second call harmless, as when the destructor follows a failure.
void StagedFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlinkat(folderFd_, temporary_.c_str(), 0);
  if (folderFd_ >= 0) ::close(folderFd_);
  fd_ = -1;
  folderFd_ = -1;
  temporary_.clear();
}

bool StagedFile::Begin(const WriteFolder& folder, const std::string& name, std::string& error) {
  // A write past the file size limit is an error to report after removing the temporary
  // file, not a signal that ends the program and leaves it behind.
  std::signal(SIGXFSZ, SIG_IGN);
  // An object can be used again: an unfinished file from an earlier Begin is dropped first.
  Discard();
  shownPath_ = folder.PathOf(name);
  name_ = name;
  if (!OneName(name)) {
    error = shownPath_.string() + ": not a file name to write";
    return false;
  }
  struct stat existing {};
  mode_ = UsualMode();
  if (folder.Inspect(name, existing)) {
    if (S_ISDIR(existing.st_mode)) {
      error = shownPath_.string() + ": is a folder, not a file";
      return false;
    }
    // Only a regular file passes on its permissions, with the set-id and sticky bits. A link or a
    // device at the name is replaced by a file with the usual ones.
    if (S_ISREG(existing.st_mode)) mode_ = existing.st_mode & 07777;
  }
  // A duplicate keeps the folder reachable for Commit and Discard even if the WriteFolder is gone
  // by then.
  folderFd_ = ::dup(folder.Descriptor());
  if (folderFd_ < 0) {
    error = Explain(shownPath_, "cannot write", errno);
    return false;
  }
  for (int attempt = 0; attempt < NameAttempts && fd_ < 0; ++attempt) {
    std::string candidate = ".";
    // At most 1 + 200 + 1 + 12 + 5 = 219 bytes: the dot, the stem, another dot, the random part
    // and ".part".
    candidate += name.substr(0, TemporaryStemLength) + "." + RandomName(12) + ".part";
    // Mode 0600 keeps the unfinished contents from other users until Commit sets the final
    // permissions.
    fd_ = ::openat(folderFd_, candidate.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Recorded only once this object has created the file, so Discard cannot remove somebody
    // else's.
    if (fd_ >= 0) temporary_ = candidate;
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = Explain(shownPath_, "cannot create a file in " + folder.Path().string(), errno);
    Discard();
    return false;
  }
  return true;
}

bool StagedFile::Append(std::span<const uint8_t> bytes, std::string& error) {
  if (fd_ < 0) {
    error = shownPath_.string() + ": cannot write: not begun";
    return false;
  }
  if (WriteAll(fd_, bytes)) return true;
  // The message is built before Discard, whose calls may change errno. Afterwards fd_ is -1, so a
  // later Append or Commit fails as not begun.
  error = Explain(shownPath_, "cannot write", errno);
  Discard();
  return false;
}

bool StagedFile::Append(const std::string& text, std::string& error) {
  return Append(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

bool StagedFile::Commit(std::string& error) {
  if (fd_ < 0) {
    error = shownPath_.string() + ": cannot write: not begun";
    return false;
  }
  // Permissions and data reach the disk before the rename, so the target's name is not given to a
  // file still waiting to be written out.
  bool synced = ::fchmod(fd_, mode_) == 0 && ::fsync(fd_) == 0;
  int failure = errno;
  int closed = ::close(fd_);
  // Cleared whether or not close succeeded: Discard must not close the same number again, since it
  // may belong to another file by then.
  fd_ = -1;
  if (!synced || closed != 0) {
    error = Explain(shownPath_, "cannot write", synced ? errno : failure);
    Discard();
    return false;
  }
  // Both names lie in the one open folder, so the rename stays within a file system. EISDIR covers
  // a folder that has appeared at the name since Begin looked.
  if (::renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0) {
    error = errno == EISDIR ? shownPath_.string() + ": is a folder, not a file"
                            : Explain(shownPath_, "cannot replace the file", errno);
    Discard();
    return false;
  }
  // The temporary name no longer exists after the rename, so it is forgotten and Discard only
  // closes the folder.
  temporary_.clear();
  Discard();
  return true;
}

bool WriteNamedFile(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
  fs::path target = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // The user named the link: it leads to the file to write, as with a shell's `>`.
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr || ::stat(real, &info) != 0) {
      error = path.string() + ": is a link to nothing; not written through it";
      return false;
    }
    // Staging beside the resolved file replaces that file and leaves the user's link standing.
    target = real;
  } else if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = Explain(path, "cannot write", errno);
      return false;
    }
    // A new file has no type, so the zeroed info passes by each of the type tests below and goes
    // on to staging.
    info = {};
  }
  if (S_ISDIR(info.st_mode)) {
    error = path.string() + ": is a folder, not a file";
    return false;
  }
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISBLK(info.st_mode) ||
      S_ISSOCK(info.st_mode)) {
    // A rename would put a regular file in the place of the device or FIFO instead of sending it
    // the bytes.
    return WriteThrough(target, bytes, error);
  }
  WriteFolder folder;
  fs::path parent = target.parent_path();
  std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    error = path.string() + ": is a folder, not a file";
    return false;
  }
  if (!WriteFolder::OpenNamed(parent, false, folder, error)) {
    fs::path shown = parent.empty() ? fs::path(".") : parent;
    // Only the text after the last ": " is kept, the system's reason: from "out: cannot open the
    // folder: No such file or directory" it takes "No such file or directory".
    error = path.string() + ": cannot create a file in " + shown.string() + ": " +
            error.substr(error.rfind(": ") + 2);
    return false;
  }
  StagedFile file;
  bool written = file.Begin(folder, name, error) && file.Append(bytes, error) && file.Commit(error);
  if (!written && target != path) {
    // Messages name what the user typed.
    std::string real = target.string();
    // The prefix is swapped only when the message starts with the resolved path: for a link "out"
    // to "/data/real.bin", "/data/real.bin: cannot write" becomes "out: cannot write".
    if (error.rfind(real, 0) == 0) error = path.string() + error.substr(real.size());
  }
  return written;
}

}  // namespace platform
