#include "tools/mrz/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/mrz/input_error.h"

namespace mrz {

void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::string hiddenName = ".";
  hiddenName += path.filename().string();
  hiddenName += ".XXXXXX";
  std::string temporary = (folder / hiddenName).string();
  auto fail = [&](const std::string& what) {
    int error = errno;
    ::unlink(temporary.c_str());
    throw InputError(path.string() + ": " + what + ": " + std::strerror(error));
  };
  int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    throw InputError(path.string() + ": cannot create a file in " + folder.string() + ": " +
                     std::strerror(errno));
  // mkstemp makes the file private; the finished file gets the usual permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) {
      ::close(fd);
      fail("cannot write");
    }
    written += size_t(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("cannot write");
  }
  if (::close(fd) != 0) fail("cannot write");
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace the file");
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
