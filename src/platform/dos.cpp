/*
 * Carries out DOS file calls on one host directory, with the members of an archive laid over its
 * root as read-only files. Names are turned into host paths by Resolve, which looks them up in
 * cached folder listings; a member is found by MemberNamed instead and read whole into memory.
 * Handles for both kinds come from one counter, and which of files_ and memoryFiles_ holds the
 * number decides how a later call treats it. Calls that change the folder drop the cached listings
 * after resolving their names. The fault hook, when set, can fail or shorten an operation before
 * it touches the host.
 */
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <random>

namespace platform {
namespace {

// Names tried before CreateUnique gives up: only a folder filled on purpose has them all.
constexpr int UniqueNameAttempts = 64;

// The fallback lets each caller name its own kind of failure: an error not listed here, such as
// EIO, becomes ReadFault from Read and WriteFault from Write.
int FromErrno(int error, int fallback) {
  switch (error) {
    case ENOENT:
      return DosError::FileNotFound;
    case ENOTDIR:
      return DosError::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return DosError::AccessDenied;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EBADF:
      return DosError::InvalidHandle;
    default:
      return fallback;
  }
}

// Empty parts are kept, not dropped: "\A" gives "" and "A", so Resolve still sees that the path
// began at a root.
std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

DosEntry EntryOf(const std::string& dosName, const EntryKind& kind) {
  DosEntry entry;
  entry.Name = dosName;
  if (kind.Is == EntryKind::Directory) {
    entry.Attr = DosAttr::Directory;
  } else {
    entry.Attr = DosAttr::Archive;
    // DOS sizes have 32 bits. A file of 5 GiB is reported as 4294967295 bytes, where a plain cast
    // would wrap it to 1 GiB.
    entry.Size = kind.Size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(kind.Size);
    if (kind.ReadOnly) entry.Attr |= DosAttr::ReadOnly;
  }
  return entry;
}

}  // namespace

// With SIGXFSZ ignored, write fails with EFBIG instead, which Write returns as WriteFault. The
// setting holds for the whole process and outlives this object.
Dos::Dos(std::filesystem::path root, std::shared_ptr<const MemberSource> members)
    : root_(std::move(root)), members_(std::move(members)) {
  // A write past the file size limit is a write fault the program reports and cleans up
  // after, not a signal that ends it with half a file on the disk.
  std::signal(SIGXFSZ, SIG_IGN);
}

Dos::~Dos() {
  for (auto& [handle, fd] : files_) ::close(fd);
}

// The listing is refreshed at each lookup. The reference survives the adding of other folders to
// the map, but not FolderChanged, which clears it: take what is needed from a listing before
// calling that.
FolderListing& Dos::ListingOf(const std::filesystem::path& dir) {
  FolderListing& listing = listings_[dir];
  listing.Refresh(dir);
  return listing;
}

// Resolved on first use and then kept. If realpath fails the path stays empty, and the next call
// tries again.
const std::filesystem::path& Dos::RealRoot() {
  if (realRoot_.empty()) {
    char real[PATH_MAX];
    if (::realpath(root_.c_str(), real) != nullptr) realRoot_ = real;
  }
  return realRoot_;
}

// Gathers the folder's own entries first, then the members. Members appear only when DIR is the
// root itself, so a search in a subfolder finds host files alone.
std::vector<DosEntry> Dos::Matches(const std::filesystem::path& dir, const std::string& pattern) {
  std::vector<DosEntry> entries;
  const FolderListing& listing = ListingOf(dir);
  auto add = [&](const FolderListing::Name& name) {
    EntryKind kind = Inspect(RealRoot(), dir / name.Host);
    if (kind.Is != EntryKind::Hidden) entries.push_back(EntryOf(name.Dos, kind));
  };
  if (pattern.find_first_of("*?") == std::string::npos) {
    // One name: looked up, not searched for, so that a folder of thousands of files costs
    // no more than a small one.
    std::string dosName = DosNameOf(pattern);
    const std::string* host = dosName.empty() ? nullptr : listing.HostNameOf(dosName);
    if (host != nullptr) add(FolderListing::Name{dosName, *host});
  } else {
    for (const FolderListing::Name& name : listing.InOrder()) {
      if (DosWildcardMatch(pattern, name.Dos)) add(name);
    }
  }
  if (members_ && dir == root_) {
    for (const Member& member : members_->Members()) {
      if (!DosWildcardMatch(pattern, member.DosName)) continue;
      // The listing alone decides this, without Inspect: a host entry that is itself left out of
      // the results still hides a member of its name, just as it does in MemberNamed.
      if (listing.HostNameOf(member.DosName) != nullptr) continue;
      entries.push_back(EntryOf(member.DosName, EntryKind{EntryKind::File, member.Size, true}));
    }
  }
  return entries;
}

// INDEX is the member's place in Members(), the number MemberSource::Read takes. It means
// something only when the result is not null.
const Member* Dos::MemberNamed(const std::string& name, size_t& index) {
  if (!members_ || name.find_first_of("\\/") != std::string::npos) return nullptr;
  std::string dosName = DosNameOf(name);
  if (dosName.empty() || ListingOf(root_).HostNameOf(dosName) != nullptr) return nullptr;
  const std::vector<Member>& members = members_->Members();
  for (index = 0; index < members.size(); ++index) {
    if (members[index].DosName == dosName) return &members[index];
  }
  return nullptr;
}

// The member is read in full before a handle is taken, so a failed read uses up no number and
// leaves nothing to close.
int Dos::OpenMember(size_t index, const std::string& name, uint16_t& handle) {
  MemoryFile file;
  std::string problem;
  if (!members_->Read(index, file.Bytes, problem)) {
    // A damaged member is not there, as a damaged sector made a file unreadable: the program
    // reports what it could not open, and the line here says why.
    std::fprintf(stderr, "marziplex: %s\n", problem.c_str());
    return DosError::FileNotFound;
  }
  handle = nextHandle_++;
  memoryFiles_[handle] = std::move(file);
  names_[handle] = name;
  return DosError::None;
}

// Walks down from root_ one part at a time, swapping each DOS name for the host's spelling of it.
// HOST points into a cached listing, so it is used up before the next lookup.
int Dos::Resolve(const std::string& name, std::filesystem::path& path, bool mustExist) {
  // Components are separated by \ or /; each is looked up without regard to case. The
  // program never leaves its folder: drive letters, absolute paths and ".." are refused, and
  // so are links that lead out of it.
  std::vector<std::string> parts = Components(name);
  std::filesystem::path current = root_;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string dosName = DosNameOf(parts[i]);
    bool last = i + 1 == parts.size();
    if (dosName.empty()) return last ? DosError::FileNotFound : DosError::PathNotFound;
    const std::string* host = ListingOf(current).HostNameOf(dosName);
    size_t member = 0;
    // A member has no host file, so the path returned names a free place in the root. Create makes
    // a file there, which hides the member from then on; Delete finds nothing to unlink and
    // returns FileNotFound.
    if (host == nullptr && parts.size() == 1 && MemberNamed(dosName, member) != nullptr) {
      path = root_ / dosName;
      return DosError::None;
    }
    if (host == nullptr) {
      if (!last) return DosError::PathNotFound;
      if (mustExist) return DosError::FileNotFound;
      // Only the last part can get here. A new file keeps the caller's spelling under the host's
      // spelling of its folder: "SUB\new.idx" becomes sub/new.idx when the host folder is called
      // sub.
      current /= parts[i];
      continue;
    }
    std::filesystem::path next = current / *host;
    if (!last || mustExist) {
      // A part in the middle must be a directory the program may see; anything else ends the walk
      // before the parts below it are looked up.
      EntryKind::Type is = Inspect(RealRoot(), next).Is;
      if (!last && is != EntryKind::Directory) return DosError::PathNotFound;
      if (is == EntryKind::Hidden) return DosError::FileNotFound;
    }
    current = std::move(next);
  }
  path = current;
  return DosError::None;
}

// Collects every match at once, and FindNext only steps through that list. Files created or
// deleted during a search therefore neither upset it nor show up in it.
int Dos::FindFirst(const std::string& pattern, uint8_t attrMask, DosSearch& search) {
  search = DosSearch{};
  if (int injected = Injected(DosCall::Find, pattern)) return injected;
  std::filesystem::path dir = root_;
  std::string filePattern = pattern;
  auto slash = pattern.find_last_of("\\/");
  if (slash != std::string::npos) {
    int error = Resolve(pattern.substr(0, slash), dir, true);
    // Any trouble with the folder part is a path error to the caller, even where Resolve, seeing
    // it as a last part, said FileNotFound.
    if (error != DosError::None) return DosError::PathNotFound;
    filePattern = pattern.substr(slash + 1);
  }
  for (DosEntry& entry : Matches(dir, filePattern)) {
    // Hidden, system and directory entries are found only when the mask asks for them.
    uint8_t special = entry.Attr & (DosAttr::Hidden | DosAttr::System | DosAttr::Directory);
    // A directory (0x10) under mask 0x01 leaves 0x10 and is skipped; under mask 0x10 it leaves 0
    // and is kept. The read-only and archive bits play no part.
    if ((special & ~attrMask) == 0) search.Pending.push_back(std::move(entry));
  }
  return FindNext(search) == DosError::None ? DosError::None : DosError::NoMoreFiles;
}

int Dos::FindNext(DosSearch& search) {
  if (search.Next >= search.Pending.size()) return DosError::NoMoreFiles;
  search.Found = search.Pending[search.Next++];
  return DosError::None;
}

// Takes over FD, which Close or the destructor closes later. Numbers start at 5, after the five
// standard handles DOS gives a program.
int Dos::AddHandle(int fd, uint16_t& handle, const std::string& name) {
  handle = nextHandle_++;
  files_[handle] = fd;
  names_[handle] = name;
  return DosError::None;
}

// The hook can lower the count but not raise it, since the caller's buffer holds no more than was
// asked for: of 512 bytes, 100 makes a short read, while 600 leaves 512.
int Dos::Injected(DosCall::Kind what, const std::string& name, uint32_t* count) {
  if (!faultHook_) return DosError::None;
  DosCall call{what, name, count != nullptr ? *count : 0};
  int error = faultHook_(call);
  if (count != nullptr && call.Count < *count) *count = call.Count;
  return error;
}

int Dos::Open(const std::string& name, uint16_t& handle) {
  if (int injected = Injected(DosCall::Open, name)) return injected;
  size_t member = 0;
  if (MemberNamed(name, member) != nullptr) return OpenMember(member, name, handle);
  std::filesystem::path path;
  int error = Resolve(name, path, true);
  if (error != DosError::None) return error;
  // Links are resolved here, so a link that stays inside the folder still opens although open is
  // told to follow none.
  std::filesystem::path real = RealPathInside(RealRoot(), path);
  if (real.empty()) return DosError::FileNotFound;
  // Without following a link that may have been put there since, and without waiting for
  // the writer of a FIFO: what is opened is checked before anything is read from it.
  int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, DosError::AccessDenied);
  struct stat info {};
  // The check is made on the open descriptor, so it speaks of the very file that will be read and
  // not of whatever the name points to by now.
  int refused = ::fstat(fd, &info) != 0  ? FromErrno(errno, DosError::AccessDenied)
                : S_ISDIR(info.st_mode)  ? DosError::AccessDenied
                : !S_ISREG(info.st_mode) ? DosError::FileNotFound
                                         : DosError::None;
  // O_NONBLOCK was only needed to get past the open; clearing it gives the later reads their
  // ordinary blocking behaviour.
  if (refused == DosError::None && ::fcntl(fd, F_SETFL, 0) != 0) refused = DosError::AccessDenied;
  if (refused != DosError::None) {
    ::close(fd);
    return refused;
  }
  return AddHandle(fd, handle, name);
}

int Dos::Create(const std::string& name, uint16_t& handle) {
  if (int injected = Injected(DosCall::Create, name)) return injected;
  std::filesystem::path path;
  int error = Resolve(name, path, false);
  if (error != DosError::None) return error;
  // This comes after Resolve, whose lookups would otherwise fill the cache again with the folder
  // as it was before the change.
  FolderChanged();
  // A link of that name is refused rather than followed, and only a regular file is emptied.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return DosError::AccessDenied;
  }
  // O_TRUNC is left out on purpose of the order: the file is emptied by ftruncate below, once
  // fstat has shown that it is a regular one.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return FromErrno(errno, DosError::AccessDenied);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) != 0 ||
      ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return DosError::AccessDenied;
  }
  return AddHandle(fd, handle, name);
}

// Fills the eight characters of the name with random digits: a prefix of two letters leaves room
// for six, taken from the front of the 16 that are printed.
int Dos::CreateUnique(const std::string& prefix, std::string& name, uint16_t& handle) {
  if (int injected = Injected(DosCall::CreateUnique, prefix)) return injected;
  const size_t digits = prefix.size() < 8 ? 8 - prefix.size() : 0;
  std::random_device entropy;
  std::mt19937_64 random(uint64_t(entropy()) << 32 ^ uint64_t(::getpid()) ^ uint64_t(nextHandle_));
  for (int attempt = 0; attempt < UniqueNameAttempts; ++attempt) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(random()));
    std::string candidate = prefix.substr(0, 8) + std::string(hex, digits) + ".TMP";
    // The listing catches a name that differs only in case, which a case-sensitive host would
    // accept as a second file. O_EXCL below catches one that has appeared since the listing was
    // made.
    if (ListingOf(root_).HostNameOf(DosNameOf(candidate)) != nullptr) continue;
    FolderChanged();
    int fd = ::open((root_ / candidate).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return FromErrno(errno, DosError::AccessDenied);
    name = candidate;
    return AddHandle(fd, handle, candidate);
  }
  return DosError::AccessDenied;
}

// The end of the file is no error: the call succeeds with GOT below COUNT, or 0. The handle is
// checked before the hook runs, so the hook sees only handles that are open.
int Dos::Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  auto memory = memoryFiles_.find(handle);
  auto file = files_.find(handle);
  if (memory == memoryFiles_.end() && file == files_.end()) return DosError::InvalidHandle;
  if (int injected = Injected(DosCall::Read, names_[handle], &count)) return injected;
  if (memory != memoryFiles_.end()) return ReadMemory(memory->second, buffer, count, got);
  auto* bytes = static_cast<uint8_t*>(buffer);
  // The host may hand over less than was asked for, so the loop goes on until the count is met or
  // read returns 0.
  while (got < count) {
    ssize_t n = ::read(file->second, bytes + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno, DosError::ReadFault);
    if (n == 0) break;
    got += uint32_t(n);
  }
  return DosError::None;
}

// With 10 bytes, Position 8 and 4 asked for, 2 are left: GOT becomes 2 and Position 10. The next
// call copies nothing and succeeds, as for a host file at its end.
int Dos::ReadMemory(MemoryFile& file, void* buffer, uint32_t count, uint32_t& got) {
  uint64_t left = file.Position < file.Bytes.size() ? file.Bytes.size() - file.Position : 0;
  got = uint32_t(std::min<uint64_t>(count, left));
  std::copy_n(file.Bytes.begin() + file.Position, got, static_cast<uint8_t*>(buffer));
  file.Position += got;
  return DosError::None;
}

// Success does not mean that everything was written. If the disk fills up after 300 of 512 bytes,
// the result is None with WRITTEN at 300, so callers must compare the two counts.
int Dos::Write(uint16_t handle, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  if (memoryFiles_.count(handle) != 0) return DosError::AccessDenied;  // members are read only
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  if (int injected = Injected(DosCall::Write, names_[handle], &count)) return injected;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (written < count) {
    ssize_t n = ::write(file->second, bytes + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC) break;  // a full disk is a short write
    if (n < 0) return FromErrno(errno, DosError::WriteFault);
    if (n == 0) break;
    written += uint32_t(n);
  }
  return DosError::None;
}

int Dos::Seek(uint16_t handle, uint32_t position) {
  if (auto memory = memoryFiles_.find(handle); memory != memoryFiles_.end()) {
    memory->second.Position = position;
    return DosError::None;
  }
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  if (::lseek(file->second, off_t(position), SEEK_SET) < 0) return FromErrno(errno, 25);
  return DosError::None;
}

int Dos::Position(uint16_t handle, uint32_t& position) {
  if (auto memory = memoryFiles_.find(handle); memory != memoryFiles_.end()) {
    position = memory->second.Position;
    return DosError::None;
  }
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  // Moving by 0 from the current place reports the offset without changing it.
  off_t at = ::lseek(file->second, 0, SEEK_CUR);
  if (at < 0) return FromErrno(errno, 25);
  position = uint32_t(at);
  return DosError::None;
}

int Dos::Size(uint16_t handle, uint32_t& size) {
  if (auto memory = memoryFiles_.find(handle); memory != memoryFiles_.end()) {
    size = uint32_t(memory->second.Bytes.size());
    return DosError::None;
  }
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  struct stat info {};
  if (::fstat(file->second, &info) != 0) return FromErrno(errno, DosError::AccessDenied);
  // Capped as in EntryOf, so that a search and an open handle give the same size for a huge file.
  size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(info.st_size);
  return DosError::None;
}

int Dos::Close(uint16_t handle) {
  if (memoryFiles_.erase(handle) != 0) {
    names_.erase(handle);
    return DosError::None;
  }
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  // The handle is forgotten even when close fails, because the descriptor must not be closed
  // twice: its number may already belong to another file. A failure here can be a delayed write
  // error, hence WriteFault.
  int result = ::close(file->second);
  files_.erase(file);
  names_.erase(handle);
  return result == 0 ? DosError::None : FromErrno(errno, DosError::WriteFault);
}

// The source must exist, the target need not. For an existing target Resolve returns the host's
// own spelling, so INDEX.DAT replaces index.dat instead of landing beside it. The hook is given
// the target's name.
int Dos::Replace(const std::string& from, const std::string& to) {
  if (int injected = Injected(DosCall::Replace, to)) return injected;
  std::filesystem::path source, target;
  int error = Resolve(from, source, true);
  if (error != DosError::None) return error;
  error = Resolve(to, target, false);
  if (error != DosError::None) return error;
  FolderChanged();
  // rename swaps the target in one step, and a link of that name is itself replaced, not the file
  // it points to.
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    return FromErrno(errno, DosError::AccessDenied);
  }
  return DosError::None;
}

int Dos::Delete(const std::string& name) {
  if (int injected = Injected(DosCall::Delete, name)) return injected;
  std::filesystem::path path;
  int error = Resolve(name, path, true);
  if (error != DosError::None) return error;
  FolderChanged();
  // unlink removes a link and not its target, and it refuses a directory, which comes back as
  // AccessDenied.
  if (::unlink(path.c_str()) != 0) return FromErrno(errno, DosError::AccessDenied);
  return DosError::None;
}

}  // namespace platform
