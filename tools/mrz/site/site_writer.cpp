/*
 * Fills a staged site while sparing the rewriting of files the earlier site already holds. Put
 * splits a path into folder and name and lets Keep try to hard-link the earlier file; where Keep
 * declines, the bytes are written. Subfolders on both sides are opened on first use and cached,
 * and the writer only refers to its two root folders, so both must outlive it.
 */
#include "tools/mrz/site/site_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/output_file.h"

namespace mrz {
namespace {

// "NAME/ISSUE001/index.html" becomes "NAME/ISSUE001" and "index.html"; a path without a slash gets
// the folder "", which Folder and Previous take as the site's own.
std::pair<std::string, std::string> Split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// The descriptor's file holds exactly these bytes.
bool SameBytes(int fd, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> buffer(size_t(1) << 16);
  size_t at = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == bytes.size();
    // The length is tested first, so a file that grew since fstat cannot lead the comparison past
    // the end of bytes.
    if (at + size_t(n) > bytes.size() ||
        !std::equal(buffer.begin(), buffer.begin() + n, bytes.begin() + ptrdiff_t(at))) {
      return false;
    }
    at += size_t(n);
  }
}

}  // namespace

SiteWriter::SiteWriter(const platform::WriteFolder& staged, const platform::WriteFolder& previous)
    : staged_(staged), previous_(previous) {}

const platform::WriteFolder& SiteWriter::Folder(const std::string& dir) {
  if (dir.empty()) return staged_;
  auto known = stagedFolders_.find(dir);
  if (known != stagedFolders_.end()) return known->second;
  // References into a std::map survive later insertions, so a returned folder stays usable while
  // others are added.
  return stagedFolders_.emplace(dir, OpenOutputBelow(staged_, dir)).first->second;
}

const platform::WriteFolder* SiteWriter::Previous(const std::string& dir) {
  if (!previous_.IsOpen()) return nullptr;
  if (dir.empty()) return &previous_;
  auto known = previousFolders_.find(dir);
  if (known == previousFolders_.end()) {
    platform::WriteFolder folder;
    std::string ignored;  // a folder that is not there (or not a folder) keeps nothing
    (void)previous_.OpenBelow(dir, false, folder, ignored);
    // A folder that failed to open is cached closed, so a missing one is tried only once.
    known = previousFolders_.emplace(dir, std::move(folder)).first;
  }
  return known->second.IsOpen() ? &known->second : nullptr;
}

// The earlier file is read without following a link, and linked by the one writer, which
// checks the link made to be that very regular file.
bool SiteWriter::Keep(const std::string& dir, const std::string& name,
                      std::span<const uint8_t> bytes) {
  const platform::WriteFolder* previous = Previous(dir);
  if (previous == nullptr) return false;
  // O_NONBLOCK keeps a FIFO of that name from stalling the open before fstat can turn it down.
  int fd = ::openat(previous->Descriptor(), name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat before {};
  bool same = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) &&
              uint64_t(before.st_size) == bytes.size() && SameBytes(fd, bytes);
  ::close(fd);
  if (!same) return false;
  return Folder(dir).LinkFrom(*previous, name, before);
}

void SiteWriter::Put(const std::string& path, std::span<const uint8_t> bytes) {
  auto [dir, name] = Split(path);
  if (Keep(dir, name, bytes)) {
    ++kept_;
    return;
  }
  WriteOutput(Folder(dir), name, bytes);
  ++written_;
}

void SiteWriter::Put(const std::string& path, const std::string& text) {
  Put(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The staged file goes first because a hard link cannot be made over an existing name; bytes must
// therefore already hold its content.
void SiteWriter::Settle(const std::string& path, std::span<const uint8_t> bytes) {
  auto [dir, name] = Split(path);
  std::string error;
  if (!Folder(dir).RemoveFile(name, error)) throw InputError(error);
  Put(path, bytes);
}

}  // namespace mrz
