#include "platform/archive_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include "platform/dos_folder.h"

namespace platform {
namespace {

constexpr size_t ReadBlock = size_t(64) << 10;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveCloser>;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Only the formats magazines were passed around in, and their compressions: every reader
// left out is code no damaged file can reach.
ArchiveHandle OpenArchive(const ArchiveSource::Input& input) {
  ArchiveHandle a(archive_read_new());
  if (!a) return a;
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_lha(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_tar(a.get());
  int opened = input.Bytes
                   ? archive_read_open_memory(a.get(), input.Bytes->data(), input.Bytes->size())
                   : archive_read_open_filename(a.get(), input.File.c_str(), ReadBlock);
  if (opened != ARCHIVE_OK) a.reset();
  return a;
}

std::string ErrorOf(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable";
}

void AddFileBytes(ContentDigest& fnv, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> block(ReadBlock);
  while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
    fnv.Add(block.data(), size_t(in.gcount()));
  }
}

// A member as the listing saw it, before the magazine's folder is chosen.
struct Listed {
  std::string Folder;  // lower case, "" at the root
  std::string DosName;
  ArchiveSource::Stored Stored;
};

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : Lower(path.substr(0, slash));
}

std::string BaseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a member is not there, or "" when it is.
std::string Refusal(archive_entry* entry, const std::string& safe) {
  if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
    return "not a regular file";
  }
  if (safe.empty()) return "its name leaves the archive";
  if (archive_entry_is_encrypted(entry) != 0) return "password-protected";
  if (archive_entry_size_is_set(entry) != 0 &&
      uint64_t(archive_entry_size(entry)) > MemberSizeLimit) {
    return "larger than the reader's limit of " + std::to_string(MemberSizeLimit >> 20) + " MB";
  }
  return {};
}

// The packed size of each member: the archive's bytes read from its header to the next. A
// solid archive (7z) unpacks everything at its first header, and a compressed tar reads its
// compression's blocks whenever they run out: there, and where a member read nothing of its
// own, the whole archive is its packed size.
void SetPackedSizes(std::vector<Listed>& listed, const std::vector<int64_t>& rawAtHeader,
                    uint64_t archiveSize, bool compressedStream) {
  for (Listed& member : listed) {
    if (compressedStream) {
      member.Stored.Packed = archiveSize;
      continue;
    }
    size_t at = member.Stored.Ordinal;
    int64_t span = at + 1 < rawAtHeader.size() ? rawAtHeader[at + 1] - rawAtHeader[at] : 0;
    member.Stored.Packed = span > 0 ? uint64_t(span) : archiveSize;
  }
}

// The shallowest folder holding an issue datafile (the first in byte order among equals).
std::string MagazineFolder(const std::vector<Listed>& listed) {
  std::string best;
  long bestDepth = -1;
  for (const Listed& member : listed) {
    if (!DosWildcardMatch("ISSUE???.MRZ", member.DosName)) continue;
    long depth = member.Folder.empty()
                     ? 0
                     : 1 + long(std::count(member.Folder.begin(), member.Folder.end(), '/'));
    if (bestDepth < 0 || depth < bestDepth || (depth == bestDepth && member.Folder < best)) {
      best = member.Folder;
      bestDepth = depth;
    }
  }
  return best;
}

}  // namespace

std::string ArchiveEnding(const std::string& name) {
  static const char* const endings[] = {".zip", ".lzh",    ".lha",  ".rar",     ".7z",  ".tar",
                                        ".tgz", ".tar.gz", ".tbz2", ".tar.bz2", ".txz", ".tar.xz"};
  std::string lower = Lower(name);
  std::string longest;
  for (const char* ending : endings) {
    std::string end = ending;
    if (lower.size() > end.size() && lower.ends_with(end) && end.size() > longest.size()) {
      longest = end;
    }
  }
  return longest;
}

bool IsArchiveName(const std::string& name) { return !ArchiveEnding(name).empty(); }

namespace {

// The archives of a folder, as the DOS file system would see its files: regular files, or
// links that stay inside the folder; in the order DOS would list them, so that the last is the
// newest issue's.
std::vector<std::filesystem::path> ArchivesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> archives;
  std::error_code failure;
  std::filesystem::path realFolder = std::filesystem::canonical(folder, failure);
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    if (IsArchiveName(entry.path().filename().string()) &&
        Inspect(realFolder, entry.path()).Is == EntryKind::File) {
      archives.push_back(entry.path());
    }
  }
  std::sort(archives.begin(), archives.end(), [](const auto& a, const auto& b) {
    return Lower(a.filename().string()) < Lower(b.filename().string());
  });
  return archives;
}

}  // namespace

bool IsFolderOfArchives(const std::filesystem::path& folder) {
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    if (DosWildcardMatch("ISSUE???.MRZ", DosNameOf(entry.path().filename().string()))) return false;
  }
  return !ArchivesIn(folder).empty();
}

std::string SafeMemberPath(const std::string& stored) {
  if (stored.empty() || stored.front() == '/' || stored.find_first_of("\\:") != std::string::npos) {
    return {};
  }
  std::string safe;
  size_t start = 0;
  while (start <= stored.size()) {
    size_t end = std::min(stored.find('/', start), stored.size());
    std::string part = stored.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") safe += (safe.empty() ? "" : "/") + part;
    start = end + 1;
  }
  return safe;
}

namespace {

bool ReadData(archive* a, const ArchiveSource::Stored& stored, std::vector<uint8_t>& bytes,
              std::string& problem) {
  uint64_t most = stored.SizeKnown ? stored.Size : MemberSizeLimit;
  uint64_t ratioBound = PackingRatioLimit * std::max<uint64_t>(stored.Packed, 1);
  std::vector<uint8_t> block(ReadBlock);
  for (;;) {
    la_ssize_t got = archive_read_data(a, block.data(), block.size());
    if (got < 0) {
      problem = "damaged (" + ErrorOf(a) + ")";
      return false;
    }
    if (got == 0) break;
    if (bytes.size() + uint64_t(got) > most) {
      problem = stored.SizeKnown ? "unpacks to more than its header says"
                                 : "larger than the reader's limit";
      return false;
    }
    if (bytes.size() + uint64_t(got) > ratioBound) {
      problem =
          "unpacks to more than " + std::to_string(PackingRatioLimit) + " times its packed size";
      return false;
    }
    bytes.insert(bytes.end(), block.begin(), block.begin() + got);
  }
  if (stored.SizeKnown && bytes.size() != stored.Size) {
    problem = "damaged (shorter than its header says)";
    return false;
  }
  return true;
}

struct Listing {
  std::vector<Listed> Members;
  uint64_t Kept = 0;  // bytes of members unpacked while listing
  std::vector<std::string> Problems;
  std::string Error;  // the archive as a whole cannot be read
};

std::string Named(const ArchiveSource::Input& input) {
  return input.Bytes ? std::string("archive") : input.File.string();
}

// One header: a member of the magazine, a line saying why it is not, or nothing (a folder).
// In a solid archive (7z) or a compressed tar, reaching a member means unpacking all before it,
// so each member opened later would cost the archive again. The listing unpacks them anyway:
// the data files every start opens, some of them twice (the font and the pictures), are kept
// from it.
bool UnpacksInSequence(archive* a) {
  return archive_filter_count(a) > 1 ||
         (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP;
}

void KeepEarly(archive* a, const std::string& dosName, ArchiveSource::Stored& stored,
               uint64_t& kept) {
  // What a font and two pictures may take, for all the archive's folders together.
  constexpr uint64_t EarlyLimit = uint64_t(16) << 20;
  if (DosWildcardMatch("ISSUE???.MRZ", dosName) || !stored.SizeKnown ||
      kept + stored.Size > EarlyLimit || !UnpacksInSequence(a)) {
    return;
  }
  auto early = std::make_shared<ArchiveSource::EarlyBytes>();
  std::string problem;
  if (ReadData(a, stored, early->Bytes, problem)) {
    stored.Early = std::move(early);
    kept += stored.Size;
  }
}

void ListEntry(archive* a, archive_entry* entry, size_t ordinal, const ArchiveSource::Input& input,
               Listing& listing) {
  if (archive_entry_filetype(entry) == AE_IFDIR) return;
  const char* stored = archive_entry_pathname(entry);
  std::string name = stored != nullptr ? stored : "";
  std::string safe = SafeMemberPath(name);
  std::string refusal = Refusal(entry, safe);
  if (!refusal.empty()) {
    listing.Problems.push_back(Named(input) + ": " + name + ": " + refusal + "; left out");
    return;
  }
  std::string dosName = DosNameOf(BaseOf(safe));
  if (dosName.empty()) return;
  Listed member;
  member.Folder = FolderOf(safe);
  member.DosName = dosName;
  member.Stored.Ordinal = ordinal;
  member.Stored.SizeKnown = archive_entry_size_is_set(entry) != 0;
  member.Stored.Size = member.Stored.SizeKnown ? uint64_t(archive_entry_size(entry)) : 0;
  member.Stored.Packed = input.Size;
  KeepEarly(a, dosName, member.Stored, listing.Kept);
  listing.Members.push_back(std::move(member));
}

Listing ListArchive(const ArchiveSource::Input& input) {
  Listing listing;
  ArchiveHandle a = OpenArchive(input);
  if (!a) {
    listing.Error = Named(input) + ": not an archive the reader can open";
    return listing;
  }
  archive_entry* entry = nullptr;
  std::vector<int64_t> rawAtHeader;
  uint64_t unpacked = 0;
  for (size_t ordinal = 0;; ++ordinal) {
    int result = archive_read_next_header(a.get(), &entry);
    if (result == ARCHIVE_EOF) break;
    if (result < ARCHIVE_WARN) {
      listing.Problems.push_back(Named(input) + ": damaged after " + std::to_string(ordinal) +
                                 " members (" + ErrorOf(a.get()) + "); the rest left out");
      if (ordinal == 0) listing.Error = listing.Problems.back();
      break;
    }
    if (ordinal >= ArchiveMemberLimit) {
      listing.Error = Named(input) + ": more than " + std::to_string(ArchiveMemberLimit) +
                      " members, too many for a magazine";
      return listing;
    }
    // Where listing means unpacking, a bomb would be unpacked whole just to find its end.
    if (UnpacksInSequence(a.get()) && archive_entry_size_is_set(entry) != 0) {
      unpacked += uint64_t(std::max<int64_t>(archive_entry_size(entry), 0));
      if (unpacked > PackingRatioLimit * std::max<uint64_t>(input.Size, 1)) {
        listing.Problems.push_back(Named(input) + ": unpacks to more than " +
                                   std::to_string(PackingRatioLimit) +
                                   " times its size; the rest left out");
        break;
      }
    }
    rawAtHeader.push_back(archive_filter_bytes(a.get(), -1));
    ListEntry(a.get(), entry, ordinal, input, listing);
  }
  rawAtHeader.push_back(archive_filter_bytes(a.get(), -1));
  SetPackedSizes(listing.Members, rawAtHeader, input.Size, archive_filter_count(a.get()) > 1);
  return listing;
}

}  // namespace

std::unique_ptr<ArchiveSource> ArchiveSource::Open(const std::filesystem::path& path,
                                                   std::string& error) {
  std::unique_ptr<ArchiveSource> source(new ArchiveSource());
  std::error_code failure;
  std::vector<std::filesystem::path> archives;
  ContentDigest digest;
  if (std::filesystem::is_directory(path, failure)) {
    archives = ArchivesIn(path);
  } else {
    archives.push_back(path);
  }
  for (const auto& file : archives) {
    auto input = std::make_shared<Input>();
    input->File = file;
    input->Size = std::filesystem::file_size(file, failure);
    if (failure) input->Size = 0;
    digest.Add(file.filename().string());
    digest.Add(&input->Size, sizeof input->Size);
    if (archives.size() == 1) {
      AddFileBytes(digest, file);
    } else {
      struct stat info {};
      if (::stat(file.c_str(), &info) == 0) digest.Add(&info.st_mtim, sizeof info.st_mtim);
    }
    std::string problem;
    // In a folder of archives one that cannot be read is left out like a damaged member.
    if (!source->AddArchive(input, problem)) {
      if (archives.size() == 1) {
        error = problem;
        return nullptr;
      }
      source->problems_.push_back(problem);
    }
  }
  if (archives.empty()) {
    error = path.string() + ": no archives in the folder";
    return nullptr;
  }
  source->digest_ = digest.Hex();
  return source;
}

std::unique_ptr<ArchiveSource> ArchiveSource::OpenBytes(std::vector<uint8_t> bytes,
                                                        std::string& error) {
  std::unique_ptr<ArchiveSource> source(new ArchiveSource());
  auto input = std::make_shared<Input>();
  input->Size = bytes.size();
  input->Bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  ContentDigest digest;
  digest.Add(input->Bytes->data(), input->Bytes->size());
  source->digest_ = digest.Hex();
  if (!source->AddArchive(input, error)) return nullptr;
  return source;
}

bool ArchiveSource::AddArchive(const std::shared_ptr<const Input>& input, std::string& error) {
  Listing listing = ListArchive(*input);
  problems_.insert(problems_.end(), listing.Problems.begin(), listing.Problems.end());
  if (!listing.Error.empty()) {
    error = listing.Error;
    return false;
  }
  std::string folder = MagazineFolder(listing.Members);
  for (Listed& member : listing.Members) {
    if (member.Folder != folder) continue;
    if (member.Stored.SizeKnown && member.Stored.Size > PackingRatioLimit * member.Stored.Packed) {
      problems_.push_back(Named(*input) + ": " + member.DosName + ": unpacks to more than " +
                          std::to_string(PackingRatioLimit) + " times its packed size; left out");
      continue;
    }
    member.Stored.From = input;
    Place(member.DosName, member.Stored);
  }
  return true;
}

bool ReadArchivedFile(const std::filesystem::path& archivePath, const std::string& name,
                      uint64_t limit, std::vector<uint8_t>& bytes, std::string& problem) {
  bytes.clear();
  problem.clear();
  ArchiveSource::Input input{archivePath, nullptr, 0};
  ArchiveHandle a = OpenArchive(input);
  archive_entry* entry = nullptr;
  long bestDepth = -1;
  while (a && archive_read_next_header(a.get(), &entry) >= ARCHIVE_WARN) {
    std::string safe =
        SafeMemberPath(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
    if (Lower(BaseOf(safe)) != Lower(name) || !Refusal(entry, safe).empty()) continue;
    long depth = long(std::count(safe.begin(), safe.end(), '/'));
    if (bestDepth >= 0 && depth >= bestDepth) continue;
    if (archive_entry_size_is_set(entry) != 0 && uint64_t(archive_entry_size(entry)) > limit) {
      problem = Named(input) + ": " + safe + ": larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    std::vector<uint8_t> read(ReadBlock);
    std::vector<uint8_t> found;
    for (la_ssize_t n = 0; (n = archive_read_data(a.get(), read.data(), read.size())) != 0;) {
      if (n < 0 || found.size() + size_t(n) > limit) {
        problem = Named(input) + ": " + safe +
                  (n < 0 ? ": damaged" : ": larger than " + std::to_string(limit) + " bytes");
        return false;
      }
      found.insert(found.end(), read.begin(), read.begin() + n);
    }
    bytes = std::move(found);
    bestDepth = depth;
  }
  return bestDepth >= 0;
}

// A later archive's file replaces an earlier one's of the same name: in a folder of per-issue
// archives the newest one's font and pictures are the magazine's.
void ArchiveSource::Place(const std::string& dosName, const Stored& stored) {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].DosName != dosName) continue;
    if (stored.From == stored_[i].From) return;  // the first of two in one archive counts
    members_[i].Size = stored.Size;
    stored_[i] = stored;
    return;
  }
  members_.push_back(Member{dosName, stored.Size});
  stored_.push_back(stored);
}

bool ArchiveSource::Read(size_t index, std::vector<uint8_t>& bytes, std::string& problem) const {
  bytes.clear();
  if (index >= stored_.size()) return false;
  const Stored& stored = stored_[index];
  if (stored.Early) {
    bytes = stored.Early->Bytes;
    return true;
  }
  std::string where = Named(*stored.From) + ": " + members_[index].DosName + ": ";
  ArchiveHandle a = OpenArchive(*stored.From);
  archive_entry* entry = nullptr;
  for (size_t ordinal = 0; a && ordinal <= stored.Ordinal; ++ordinal) {
    if (archive_read_next_header(a.get(), &entry) < ARCHIVE_WARN) {
      problem = where + "damaged (" + ErrorOf(a.get()) + ")";
      return false;
    }
  }
  if (!a) {
    problem = where + "the archive cannot be opened again";
    return false;
  }
  if (!ReadData(a.get(), stored, bytes, problem)) {
    problem = where + problem;
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace platform
