#pragma once
// The files of a collection site as they are staged: written through the one writer below the
// staged folder, or, when the site being replaced holds the same bytes at the same path in a
// regular file, hard-linked from it, so that a republished site rewrites only what changed
// (and a web server's caches see the rest unchanged).
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "platform/file_writer.h"

namespace mrz {

class SiteWriter {
 public:
  // previous: the site being replaced, opened without following a link; may be closed.
  SiteWriter(const platform::WriteFolder& staged, const platform::WriteFolder& previous);

  // The file at path ("NAME/ISSUE001/index.html"). Throws InputError naming it.
  void Put(const std::string& path, std::span<const uint8_t> bytes);
  void Put(const std::string& path, const std::string& text);
  // A file something else wrote at path (the reader's index): linked from the site being
  // replaced instead when it is the same there.
  void Settle(const std::string& path, std::span<const uint8_t> bytes);
  // The staged folder at dir ("" the site's), made when missing.
  const platform::WriteFolder& Folder(const std::string& dir);

  int Written() const { return written_; }
  int Kept() const { return kept_; }

 private:
  const platform::WriteFolder* Previous(const std::string& dir);
  bool Keep(const std::string& dir, const std::string& name, std::span<const uint8_t> bytes);

  const platform::WriteFolder& staged_;
  const platform::WriteFolder& previous_;
  std::map<std::string, platform::WriteFolder> stagedFolders_;
  std::map<std::string, platform::WriteFolder> previousFolders_;
  int written_ = 0;
  int kept_ = 0;
};

}  // namespace mrz
