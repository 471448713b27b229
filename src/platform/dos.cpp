#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool ValidDosChar(unsigned char c) {
  if (c <= 32 || c >= 127) return false;
  return std::string_view("\"*+,./:;<=>?[\\]|").find(char(c)) == std::string_view::npos;
}

// Splits "NAME.EXT" into an 8-character and a 3-character field, padded with blanks, with *
// expanded to ? up to the end of its field, as DOS compares names.
void Fields(const std::string& text, std::string& name, std::string& ext) {
  auto dot = text.rfind('.');
  std::string base = dot == std::string::npos ? text : text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  auto fill = [](const std::string& part, size_t width) {
    std::string field;
    for (char c : part) {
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

}  // namespace

bool DosWildcardMatch(const std::string& pattern, const std::string& name) {
  std::string pName, pExt, nName, nExt;
  Fields(pattern, pName, pExt);
  Fields(name, nName, nExt);
  auto match = [](const std::string& p, const std::string& n) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i] != '?' && p[i] != n[i]) return false;
    }
    return true;
  };
  return match(pName, nName) && match(pExt, nExt);
}

std::string DosNameOf(const std::string& hostName) {
  if (hostName == "." || hostName == "..") return "";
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

Dos::Dos(std::filesystem::path root) : root_(std::move(root)) {}

Dos::~Dos() {
  for (auto& [handle, fd] : files_) ::close(fd);
}

std::vector<DosEntry> Dos::List(const std::filesystem::path& dir) {
  // Directory order as the host gives it; of names that differ only in case, the program
  // sees the first in byte order.
  std::vector<std::pair<std::string, std::string>> names;  // DOS name, host name
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
    std::string host = item.path().filename().string();
    std::string dos = DosNameOf(host);
    if (!dos.empty()) names.emplace_back(dos, host);
  }
  std::vector<DosEntry> entries;
  for (const auto& named : names) {
    const std::string& dos = named.first;
    const std::string& host = named.second;
    bool shadowed = std::any_of(names.begin(), names.end(), [&](const auto& other) {
      return other.first == dos && other.second < host;
    });
    if (shadowed) continue;
    struct stat info {};
    if (::stat((dir / host).c_str(), &info) != 0) continue;
    DosEntry entry;
    entry.Name = dos;
    if (S_ISDIR(info.st_mode)) {
      entry.Attr = DosAttr::Directory;
    } else {
      entry.Attr = DosAttr::Archive;
      entry.Size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(info.st_size);
      if (::access((dir / host).c_str(), W_OK) != 0) entry.Attr |= DosAttr::ReadOnly;
    }
    entries.push_back(entry);
  }
  return entries;
}

int Dos::Resolve(const std::string& name, std::filesystem::path& path, bool mustExist) {
  // Components are separated by \ or /; each is looked up without regard to case. The
  // program never leaves its folder: drive letters, absolute paths and ".." are refused.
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
  std::filesystem::path current = root_;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string dosName = DosNameOf(parts[i]);
    bool last = i + 1 == parts.size();
    if (dosName.empty()) return last ? DosError::FileNotFound : DosError::PathNotFound;
    std::string found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(current, error)) {
      std::string host = item.path().filename().string();
      if (DosNameOf(host) == dosName && (found.empty() || host < found)) found = host;
    }
    if (found.empty()) {
      if (!last) return DosError::PathNotFound;
      if (mustExist) return DosError::FileNotFound;
      found = parts[i];
    }
    current /= found;
  }
  path = current;
  return DosError::None;
}

int Dos::FindFirst(const std::string& pattern, uint8_t attrMask, DosSearch& search) {
  search = DosSearch{};
  std::filesystem::path dir = root_;
  std::string filePattern = pattern;
  auto slash = pattern.find_last_of("\\/");
  if (slash != std::string::npos) {
    int error = Resolve(pattern.substr(0, slash), dir, true);
    if (error != DosError::None) return DosError::PathNotFound;
    filePattern = pattern.substr(slash + 1);
  }
  for (const DosEntry& entry : List(dir)) {
    // Hidden, system and directory entries are found only when the mask asks for them.
    uint8_t special = entry.Attr & (DosAttr::Hidden | DosAttr::System | DosAttr::Directory);
    if ((special & ~attrMask) != 0) continue;
    if (DosWildcardMatch(filePattern, entry.Name)) search.Pending.push_back(entry);
  }
  return FindNext(search) == DosError::None ? DosError::None : DosError::NoMoreFiles;
}

int Dos::FindNext(DosSearch& search) {
  if (search.Next >= search.Pending.size()) return DosError::NoMoreFiles;
  search.Found = search.Pending[search.Next++];
  return DosError::None;
}

int Dos::Open(const std::string& name, uint16_t& handle) {
  std::filesystem::path path;
  int error = Resolve(name, path, true);
  if (error != DosError::None) return error;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, DosError::AccessDenied);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return DosError::AccessDenied;
  }
  handle = nextHandle_++;
  files_[handle] = fd;
  return DosError::None;
}

int Dos::Create(const std::string& name, uint16_t& handle) {
  std::filesystem::path path;
  int error = Resolve(name, path, false);
  if (error != DosError::None) return error;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FromErrno(errno, DosError::AccessDenied);
  handle = nextHandle_++;
  files_[handle] = fd;
  return DosError::None;
}

int Dos::Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (got < count) {
    ssize_t n = ::read(file->second, bytes + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FromErrno(errno, DosError::ReadFault);
    if (n == 0) break;
    got += uint32_t(n);
  }
  return DosError::None;
}

int Dos::Write(uint16_t handle, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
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
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  if (::lseek(file->second, off_t(position), SEEK_SET) < 0) return FromErrno(errno, 25);
  return DosError::None;
}

int Dos::Position(uint16_t handle, uint32_t& position) {
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  off_t at = ::lseek(file->second, 0, SEEK_CUR);
  if (at < 0) return FromErrno(errno, 25);
  position = uint32_t(at);
  return DosError::None;
}

int Dos::Size(uint16_t handle, uint32_t& size) {
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  struct stat info {};
  if (::fstat(file->second, &info) != 0) return FromErrno(errno, DosError::AccessDenied);
  size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(info.st_size);
  return DosError::None;
}

int Dos::Close(uint16_t handle) {
  auto file = files_.find(handle);
  if (file == files_.end()) return DosError::InvalidHandle;
  int result = ::close(file->second);
  files_.erase(file);
  return result == 0 ? DosError::None : FromErrno(errno, DosError::WriteFault);
}

int Dos::Replace(const std::string& from, const std::string& to) {
  std::filesystem::path source, target;
  int error = Resolve(from, source, true);
  if (error != DosError::None) return error;
  error = Resolve(to, target, false);
  if (error != DosError::None) return error;
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    return FromErrno(errno, DosError::AccessDenied);
  }
  return DosError::None;
}

int Dos::Delete(const std::string& name) {
  std::filesystem::path path;
  int error = Resolve(name, path, true);
  if (error != DosError::None) return error;
  if (::unlink(path.c_str()) != 0) return FromErrno(errno, DosError::AccessDenied);
  return DosError::None;
}

}  // namespace platform
