/*
 * Writes output so that a regular file is either replaced whole or left as it was. The bytes go to
 * a temporary file in the same folder, which is flushed and then renamed over the target. Links
 * are followed to their file, while devices and FIFOs are opened and written directly. Failures
 * become InputError, or a false result with a message in the second overload.
 */
#include "tools/mrz/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/mrz/input_error.h"

namespace mrz {
namespace {

// Takes the error number as an argument because clean-up calls made before it can change errno.
[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what, int error) {
  throw InputError(path.string() + ": " + what + ": " + std::strerror(error));
}

// Writes every byte; false with errno set when the file takes no more.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A signal can interrupt a write before any byte is taken, so it is tried again. A short write
    // just advances the count, and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    written += size_t(n);
  }
  return true;
}

// The temporary file sits beside the target because rename cannot cross file systems.
void ReplaceRegularFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) Fail(path, "cannot create a file in " + folder.string(), errno);
  auto fail = [&](const std::string& what) {
    // Saved first, since close and unlink may overwrite errno.
    int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    Fail(path, what, error);
  };
  // mkstemp makes the file private; the finished file gets the usual permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  // The data is flushed before the rename, so the new name does not come to stand for unwritten
  // contents.
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) fail("cannot write");
  int closed = ::close(fd);
  // Marks the descriptor as gone, so that fail does not close it a second time.
  fd = -1;
  if (closed != 0) fail("cannot write");
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace the file");
}

void WriteThrough(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) Fail(path, "cannot write", errno);
  bool written = WriteAll(fd, bytes);
  int error = errno;
  // A close error counts only if the writing succeeded; otherwise the earlier error is the one
  // reported.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) Fail(path, "cannot write", error);
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // A write past the file size limit is an error to report after removing the temporary
  // file, not a signal that ends the program and leaves it behind.
  std::signal(SIGXFSZ, SIG_IGN);
  struct stat info {};
  // lstat looks at the link itself, where stat would already describe its target.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) Fail(path, "cannot write", errno);
    ReplaceRegularFile(path, bytes);
    return;
  }
  if (S_ISLNK(info.st_mode)) {
    char real[PATH_MAX];
    // The stat call refills info with the target's details, so the tests below judge the target
    // and not the link.
    if (::realpath(path.c_str(), real) == nullptr || ::stat(real, &info) != 0) {
      throw InputError(path.string() + ": is a link to nothing; not written through it");
    }
    if (S_ISREG(info.st_mode)) {
      // Uses the resolved path, so the rename replaces the target and the link stays a link.
      ReplaceRegularFile(real, bytes);
      return;
    }
  }
  if (S_ISDIR(info.st_mode)) throw InputError(path.string() + ": is a folder, not a file");
  if (S_ISREG(info.st_mode)) {
    ReplaceRegularFile(path, bytes);
  } else {
    WriteThrough(path, bytes);
  }
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string& error) {
  try {
    WriteFileAtomically(path, bytes);
    return true;
  } catch (const InputError& failure) {
    error = failure.what();
    return false;
  }
}

}  // namespace mrz
