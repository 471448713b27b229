#pragma once
// A magazine kept in archives, read with libarchive: one archive (ZIP, LHA, RAR, 7z, tar with
// gzip, bzip2 or xz), or a folder of archives, one per issue. Inside an archive the magazine is
// the shallowest folder that holds issue datafiles. Only regular members whose names stay
// inside the archive count, and each member is held to the limits of a loose file: a member
// that breaks one is left out, with one line that says why. Nothing is unpacked to disk; a
// member is read into memory when the program opens it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/magazine_members.h"

namespace platform {

// An archive of more members than this is refused whole: it is no magazine, and listing it
// would cost without end.
inline constexpr size_t ArchiveMemberLimit = 10000;
// A member that unpacks to more than this many times its packed size is a bomb, not a file.
inline constexpr uint64_t PackingRatioLimit = 100;

// True when a file name ends as the archives the reader opens do (.zip, .lzh, .tgz, ...).
bool IsArchiveName(const std::string& name);
// The longest of those endings the name has, lower-cased (".tar.gz"), or "" for none.
std::string ArchiveEnding(const std::string& name);
// A folder with no issue datafiles of its own but archives: a folder of per-issue archives.
bool IsFolderOfArchives(const std::filesystem::path& folder);
// The member's path with "." parts dropped, or "" when it would leave the archive's root: an
// absolute path, "..", a drive letter or a backslash.
std::string SafeMemberPath(const std::string& stored);

// The shallowest regular member of ARCHIVE (a file) named NAME in any case, at most LIMIT bytes:
// a file kept beside the magazine that is not the reader's own, such as its metadata. False
// with PROBLEM empty when there is none, or with one line when it cannot be read.
bool ReadArchivedFile(const std::filesystem::path& archive, const std::string& name, uint64_t limit,
                      std::vector<uint8_t>& bytes, std::string& problem);

class ArchiveSource final : public MemberSource {
 public:
  // An archive file, or a folder of archives; nullptr with ERROR when there is no magazine to
  // read in it.
  static std::unique_ptr<ArchiveSource> Open(const std::filesystem::path& path, std::string& error);
  // An archive held in memory (the fuzz target's way in).
  static std::unique_ptr<ArchiveSource> OpenBytes(std::vector<uint8_t> bytes, std::string& error);

  const std::vector<Member>& Members() const override { return members_; }
  bool Read(size_t index, std::vector<uint8_t>& bytes, std::string& problem) const override;
  // The members left out, one line each.
  const std::vector<std::string>& Problems() const { return problems_; }
  // Names the source's contents: the bytes of an archive; the names, sizes and times of the
  // archives in a folder.
  const std::string& Digest() const { return digest_; }

  struct Input {
    std::filesystem::path File;
    std::shared_ptr<const std::vector<uint8_t>> Bytes;  // instead of File
    uint64_t Size = 0;
  };
  struct EarlyBytes {
    std::vector<uint8_t> Bytes;
  };
  struct Stored {
    std::shared_ptr<const Input> From;
    std::shared_ptr<EarlyBytes> Early;  // unpacked while listing
    size_t Ordinal = 0;                 // the member's place among the archive's headers
    uint64_t Size = 0;
    bool SizeKnown = false;
    uint64_t Packed = 0;
  };

 private:
  ArchiveSource() = default;
  bool AddArchive(const std::shared_ptr<const Input>& input, std::string& error);
  void Place(const std::string& dosName, const Stored& stored);

  std::vector<Member> members_;
  std::vector<Stored> stored_;
  std::vector<std::string> problems_;
  std::string digest_;
};

}  // namespace platform
