#include "tools/mrz/common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/mrz/common/input_error.h"

namespace mrz {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Closes the descriptor however the read ends.
struct Descriptor {
  explicit Descriptor(int fd) : Fd(fd) {}
  Descriptor(const Descriptor&) = delete;  // one owner, or the descriptor is closed twice
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  int Fd;
};

// Reads to the end: the file may have grown since its size was taken, so on past that size,
// but never far past the limit. An empty text, or what went wrong.
std::string ReadAll(int fd, uint64_t size, uint64_t limit, std::vector<uint8_t>& bytes) {
  // A byte more than the size, so that the end is seen without growing (and copying) the
  // buffer; a text converted in it has room for the paragraph end it may add.
  bytes.resize(size_t(size) + 1);
  size_t got = 0;
  for (;;) {
    if (got > limit) return "grew past " + SizeText(limit) + " while it was read";
    if (got == bytes.size()) bytes.resize(bytes.size() + 4096);
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read: ") + std::strerror(errno);
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > limit) return "grew past " + SizeText(limit) + " while it was read";
  bytes.resize(got);
  return "";
}

}  // namespace

std::string SizeText(uint64_t bytes) {
  if (bytes >= (uint64_t(1) << 20) && bytes % (uint64_t(1) << 20) == 0) {
    return std::to_string(bytes >> 20) + " MB";
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

InputRead TryReadInputFile(const std::filesystem::path& path, uint64_t limit,
                           const std::string& what) {
  InputRead read;
  // Opened without waiting for a FIFO's writer; what it is decides whether it is read.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.Fd < 0) {
    read.Problem = std::strerror(errno);
    return read;
  }
  read.Opened = true;
  struct stat info {};
  if (::fstat(file.Fd, &info) != 0) {
    read.Problem = std::string("cannot read: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    read.Problem = "is " + KindOf(info.st_mode) + ", not " + what;
  } else if (uint64_t(info.st_size) > limit) {
    read.Problem =
        std::to_string(info.st_size) + " bytes; " + what + " may have at most " + SizeText(limit);
  } else {
    ::fcntl(file.Fd, F_SETFL, 0);
    read.Problem = ReadAll(file.Fd, uint64_t(info.st_size), limit, read.Bytes);
  }
  if (!read.Problem.empty()) read.Bytes.clear();
  return read;
}

std::string NotRegularFile(const std::filesystem::path& path, const std::string& what) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return "";
  return path.string() + ": is " + KindOf(info.st_mode) + ", not " + what;
}

std::vector<uint8_t> ReadInputFile(const std::filesystem::path& path, uint64_t limit,
                                   const std::string& what) {
  InputRead read = TryReadInputFile(path, limit, what);
  if (!read.Opened) throw InputError(path.string() + ": cannot read: " + read.Problem);
  if (!read.Problem.empty()) throw InputError(path.string() + ": " + read.Problem);
  return std::move(read.Bytes);
}

std::string ReadInputText(const std::filesystem::path& path, uint64_t limit,
                          const std::string& what) {
  std::vector<uint8_t> bytes = ReadInputFile(path, limit, what);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace mrz
