/*
 * Gives a host folder the look of a DOS one: it matches wildcards, turns host names into 8.3
 * names, keeps a folder's listing and classifies entries. Refresh compares the folder's identity
 * and times with those of the last reading, and reads again when they differ or when that reading
 * came too soon after a change. A reading fills a vector in directory order and an index from DOS
 * name to position, which have to be rebuilt together. The path functions resolve links and turn
 * away whatever ends up outside the given real root.
 */
#include "platform/dos_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// A folder whose last change is more recent than one tick of its timestamps may change again
// without its times changing, so a reading of it is not reused until then. Times in whole
// milliseconds come from a file system that keeps them coarsely (two seconds on FAT); the
// others tick with the kernel's clock.
constexpr int64_t CoarseTickNs = 2'000'000'000;
constexpr int64_t FineTickNs = 50'000'000;

int64_t Nanoseconds(const timespec& time) {
  return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// With a change at 100 s and no nanoseconds the tick is 2 s, so the folder is settled at 102.5 s
// but not at 101.5 s. A nanosecond part of 123456789 is no whole millisecond and gives the 50 ms
// tick. A change time ahead of the clock gives a negative age, which never counts as settled.
bool Settled(const timespec& change, const timespec& now) {
  int64_t tick = change.tv_nsec % 1'000'000 == 0 ? CoarseTickNs : FineTickNs;
  return Nanoseconds(now) - Nanoseconds(change) > tick;
}

std::string Upper(std::string text) {
  // The cast matters: toupper is undefined for negative values, which a plain char above 127 may
  // have.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool ValidDosChar(unsigned char c) {
  // Blanks, control characters and bytes from 127 up are refused, so a host name with UTF-8
  // letters outside ASCII gets no DOS name.
  if (c <= 32 || c >= 127) return false;
  return std::string_view("\"*+,./:;<=>?[\\]|").find(char(c)) == std::string_view::npos;
}

// Splits "NAME.EXT" into an 8-character and a 3-character field, padded with blanks, with *
// expanded to ? up to the end of its field, as DOS compares names.
void Fields(const std::string& text, std::string& name, std::string& ext) {
  // Without a dot the extension is all blanks, so "*" matches only names without an extension,
  // while "*.*" becomes eleven question marks and matches those too.
  auto dot = text.rfind('.');
  std::string base = dot == std::string::npos ? text : text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto fill = [](const std::string& part, size_t width) {
    std::string field;
    for (char c : part) {
      // Characters past the width are dropped: "LONGFILENAME.TEXT" compares as "LONGFILE" and
      // "TEX".
      if (field.size() == width) break;
      if (c == '*') {
        field.append(width - field.size(), '?');
        break;
      }
      field += char(std::toupper(static_cast<unsigned char>(c)));
    }
    field.append(width - field.size(), ' ');
    return field;
  };
  name = fill(base, 8);
  ext = fill(extension, 3);
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Inside(const std::filesystem::path& realRoot, const std::string& real) {
  const std::string& root = realRoot.native();
  // The root already ends in its slash, so the boundary test below would fail for it.
  if (root == "/") return true;
  if (real.compare(0, root.size(), root) != 0) return false;
  // A shared prefix is not enough: with the root "/data/c", "/data/cd/x" has a 'd' where the slash
  // must be and is outside.
  return real.size() == root.size() || real[root.size()] == '/';
}

}  // namespace

bool DosWildcardMatch(const std::string& pattern, const std::string& name) {
  std::string pName, pExt, nName, nExt;
  Fields(pattern, pName, pExt);
  Fields(name, nName, nExt);
  auto match = [](const std::string& p, const std::string& n) {
    for (size_t i = 0; i < p.size(); ++i) {
      // A question mark also matches the padding, so "A?.TXT" finds "A.TXT".
      if (p[i] != '?' && p[i] != n[i]) return false;
    }
    return true;
  };
  return match(pName, nName) && match(pExt, nExt);
}

std::string DosNameOf(const std::string& hostName) {
  if (hostName == "." || hostName == "..") return "";
  // Splitting at the first dot leaves a second one in the extension, where ValidDosChar refuses
  // it: "a.b.c" has the extension "b.c" and gets no DOS name.
  auto dot = hostName.find('.');
  std::string base = dot == std::string::npos ? hostName : hostName.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : hostName.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return "";
  if (dot != std::string::npos && ext.empty()) return "";
  for (char c : base + ext) {
    if (!ValidDosChar(static_cast<unsigned char>(c))) return "";
  }
  return Upper(hostName);
}

void FolderListing::Refresh(const std::filesystem::path& dir) {
  if (!Unchanged(dir)) Read(dir);
}

bool FolderListing::Unchanged(const std::filesystem::path& dir) const {
  struct stat info {};
  if (!trusted_ || ::stat(dir.c_str(), &info) != 0) return false;
  return info.st_dev == device_ && info.st_ino == inode_ && SameTime(info.st_mtim, modified_) &&
         SameTime(info.st_ctim, changed_);
}

void FolderListing::Read(const std::filesystem::path& dir) {
  // The times are taken before the entries are read, so that a change made during the reading
  // differs from what is kept and causes another reading.
  struct stat before {};
  bool known = ::stat(dir.c_str(), &before) == 0;
  std::vector<Name> all;
  std::unordered_map<std::string, std::string> first;  // DOS name -> first host name in byte order
  if (DIR* folder = ::opendir(dir.c_str())) {
    while (const dirent* item = ::readdir(folder)) {
      std::string host = item->d_name;
      std::string dos = DosNameOf(host);
      if (dos.empty()) continue;
      auto [slot, added] = first.emplace(dos, host);
      // Directory order is arbitrary, so the smallest host name is found by comparison: "README"
      // wins over "Readme" because 'E' sorts before 'e'.
      if (!added && host < slot->second) slot->second = host;
      all.push_back(Name{std::move(dos), std::move(host)});
    }
    ::closedir(folder);
  }
  names_.clear();
  byDos_.clear();
  for (Name& name : all) {
    if (first[name.Dos] != name.Host) continue;
    // The position is taken before the entry is added, and the key is copied before the entry is
    // moved from.
    byDos_.emplace(name.Dos, names_.size());
    names_.push_back(std::move(name));
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // An unsettled reading still serves the current call, but the next Refresh reads again. The same
  // holds for a folder that could not be examined.
  trusted_ = known && Settled(before.st_mtim, now) && Settled(before.st_ctim, now);
  device_ = before.st_dev;
  inode_ = before.st_ino;
  modified_ = before.st_mtim;
  changed_ = before.st_ctim;
}

// The keys are upper case, so a lower-case name finds nothing. The pointer leads into names_ and
// is good only until the next reading.
const std::string* FolderListing::HostNameOf(const std::string& dosName) const {
  auto found = byDos_.find(dosName);
  return found == byDos_.end() ? nullptr : &names_[found->second].Host;
}

std::filesystem::path RealPathInside(const std::filesystem::path& realRoot,
                                     const std::filesystem::path& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return {};
  if (!Inside(realRoot, real)) return {};
  return real;
}

EntryKind Inspect(const std::filesystem::path& realRoot, const std::filesystem::path& entry) {
  struct stat info {};
  if (::lstat(entry.c_str(), &info) != 0) return {};
  std::filesystem::path real = entry;
  if (S_ISLNK(info.st_mode)) {
    // From here info describes the link's target, so type and size are those of the real file.
    real = RealPathInside(realRoot, entry);
    if (real.empty() || ::stat(real.c_str(), &info) != 0) return {};
  }
  EntryKind kind;
  if (S_ISDIR(info.st_mode)) {
    kind.Is = EntryKind::Directory;
  } else if (S_ISREG(info.st_mode)) {
    kind.Is = EntryKind::File;
    kind.Size = uint64_t(info.st_size);
    kind.ReadOnly = ::access(real.c_str(), W_OK) != 0;
  }
  return kind;
}

}  // namespace platform
