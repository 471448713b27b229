/*
 * Lets a magazine in an archive be used where a folder or an issue file is expected.
 * MagazineFolderOf writes the members it can read into a scratch folder, adds the metadata and
 * records the folder in Unpacked(), which serves both as a cache and as the table ShownNames uses
 * to turn scratch paths back into archive names. IssueFileOf builds on it and so unpacks the whole
 * magazine, while ReadArchiveMember reads one member into memory and writes nothing to disk.
 */
#include "tools/mrz/common/archive_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/archive_source.h"
#include "platform/dos_folder.h"
#include "platform/file_writer.h"
#include "platform/magazine_source.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/safe_text.h"

namespace mrz {
namespace fs = std::filesystem;
namespace {

// The toolkit's scratch folder for unpacked magazines, made on first use and removed at exit.
class Scratch {
 public:
  // A copy would remove the folder in its destructor while the other object still used it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  static Scratch& Get() {
    static Scratch scratch;
    return scratch;
  }
  ~Scratch() {
    std::string ignored;
    // staged_ is empty when no archive was unpacked, and then there is nothing to remove.
    if (!staged_.empty()) temp_.RemoveTree(staged_, ignored);
  }

  // A new folder in the scratch folder for one archive, named after it.
  platform::WriteFolder FolderFor(const fs::path& archive) {
    std::string error;
    // The staging folder is made for the first archive only; later ones get their folders below
    // it.
    if (staged_.empty()) {
      if (!platform::WriteFolder::OpenNamed(fs::temp_directory_path(), false, temp_, error) ||
          !temp_.MakeStagingFolder("mrz-archive-", staged_, error)) {
        throw InputError("cannot make a scratch folder: " + error);
      }
    }
    platform::WriteFolder folder;
    // The number keeps archives of the same file name apart: the first two become 0/name and
    // 1/name.
    fs::path below = fs::path(staged_) / std::to_string(next_++) / archive.filename();
    if (!temp_.OpenBelow(below, true, folder, error)) {
      throw InputError("cannot make a scratch folder: " + error);
    }
    return folder;
  }

 private:
  Scratch() = default;
  platform::WriteFolder temp_;
  std::string staged_;
  int next_ = 0;
};

// Only a source that cannot be opened is refused; problems found in one that did open are printed,
// and the work goes on.
std::unique_ptr<platform::ArchiveSource> OpenSource(const fs::path& path) {
  std::string error;
  std::unique_ptr<platform::ArchiveSource> source = platform::ArchiveSource::Open(path, error);
  if (!source) throw InputError(Printable(error));
  for (const std::string& problem : source->Problems()) {
    std::fprintf(stderr, "mrz: %s\n", Printable(problem).c_str());
  }
  return source;
}

// The magazine's metadata (magazine.toml, which the reader itself never reads and so is no
// member) from the archive, or from the last archive in name order of a folder of archives that
// has one, as the font and the pictures are taken; a small text file, so held to 1 MB.
void UnpackMetadata(const fs::path& path, const platform::WriteFolder& folder) {
  constexpr const char* MetadataName = "magazine.toml";
  constexpr uint64_t MetadataLimit = uint64_t(1) << 20;
  std::vector<fs::path> archives;
  // With an error code, a failed check counts as false and a folder that cannot be opened lists
  // nothing, where the plain forms would throw.
  std::error_code failure;
  if (fs::is_regular_file(path, failure)) {
    archives.push_back(path);
  } else {
    for (const fs::directory_entry& entry : fs::directory_iterator(path, failure)) {
      if (entry.is_regular_file(failure) &&
          platform::IsArchiveName(entry.path().filename().string())) {
        archives.push_back(entry.path());
      }
    }
    // A directory is listed in no fixed order. Sorted, then walked from the end, archives a, b and
    // c are tried as c, b, a.
    std::sort(archives.begin(), archives.end());
  }
  for (auto archive = archives.rbegin(); archive != archives.rend(); ++archive) {
    std::vector<uint8_t> bytes;
    std::string problem;
    if (platform::ReadArchivedFile(*archive, MetadataName, MetadataLimit, bytes, problem)) {
      std::string error;
      if (!folder.WriteFile(MetadataName, bytes, error)) throw InputError(error);
      return;
    }
    // A problem is reported and the next archive tried; without one, the search moves on silently.
    // If no archive yields the file, the folder simply stays without it.
    if (!problem.empty()) std::fprintf(stderr, "mrz: %s; left out\n", Printable(problem).c_str());
  }
}

// Looks at the parent only: it must be a regular file with an archive's name. Whether the member
// exists is left to the callers, and a file in a folder of archives does not count.
bool InArchive(const fs::path& path) {
  std::error_code failure;
  return !path.parent_path().empty() && fs::is_regular_file(path.parent_path(), failure) &&
         platform::IsArchiveName(path.parent_path().filename().string());
}

}  // namespace

bool IsMagazineArchive(const fs::path& path) {
  std::error_code failure;
  // A single file is judged by its name alone, without being opened.
  if (fs::is_regular_file(path, failure)) return platform::IsArchiveName(path.filename().string());
  return platform::IsArchiveSource(path);
}

// The magazines unpacked so far: the archive as given, and its folder in the scratch folder.
std::map<fs::path, fs::path>& Unpacked() {
  static std::map<fs::path, fs::path> unpacked;
  return unpacked;
}

std::string ShownNames(std::string text) {
  for (const auto& [archive, folder] : Unpacked()) {
    const std::string scratch = folder.string();
    // The search resumes after the inserted name, so an archive name that itself contains the
    // scratch path is not replaced again without end.
    for (size_t at = text.find(scratch); at != std::string::npos;
         at = text.find(scratch, at + archive.string().size())) {
      text.replace(at, scratch.size(), archive.string());
    }
  }
  return text;
}

fs::path MagazineFolderOf(const fs::path& path) {
  if (!IsMagazineArchive(path)) return path;
  // One folder per magazine, made once: a verb that asks again gets the same copy.
  std::map<fs::path, fs::path>& unpacked = Unpacked();
  // The key is the path as given, so two spellings of one archive are unpacked separately.
  if (auto known = unpacked.find(path); known != unpacked.end()) return known->second;
  // Opened before the scratch folder is asked for, so a refused archive leaves no folder behind.
  std::unique_ptr<platform::ArchiveSource> source = OpenSource(path);
  platform::WriteFolder folder = Scratch::Get().FolderFor(path);
  for (size_t i = 0; i < source->Members().size(); ++i) {
    std::vector<uint8_t> bytes;
    std::string problem;
    // An unreadable member costs only itself, but a failed write below ends the unpacking.
    if (!source->Read(i, bytes, problem)) {
      std::fprintf(stderr, "mrz: %s; left out\n", Printable(problem).c_str());
      continue;
    }
    std::string error;
    if (!folder.WriteFile(source->Members()[i].DosName, bytes, error)) throw InputError(error);
  }
  UnpackMetadata(path, folder);
  // Recorded only once everything is written: after a throw, a later call starts afresh in a new
  // folder instead of getting a half-filled one.
  unpacked[path] = folder.Path();
  return folder.Path();
}

fs::path IssueFileOf(const fs::path& path) {
  if (!InArchive(path)) return path;
  fs::path folder = MagazineFolderOf(path.parent_path());
  // Members were written under their DOS names, so the name asked for is converted the same way
  // before it is looked up.
  std::string dosName = platform::DosNameOf(path.filename().string());
  std::error_code failure;
  // This also refuses a member that MagazineFolderOf left out as unreadable.
  if (dosName.empty() || !fs::is_regular_file(folder / dosName, failure)) {
    throw InputError(Printable(path.string()) + ": the archive holds no such file");
  }
  return folder / dosName;
}

std::optional<std::vector<uint8_t>> ReadArchiveMember(const fs::path& path) {
  if (!InArchive(path)) return std::nullopt;
  std::unique_ptr<platform::ArchiveSource> source = OpenSource(path.parent_path());
  std::string dosName = platform::DosNameOf(path.filename().string());
  for (size_t i = 0; i < source->Members().size(); ++i) {
    if (source->Members()[i].DosName != dosName) continue;
    std::vector<uint8_t> bytes;
    std::string problem;
    // Here an unreadable member is an error, since it is the one asked for; MagazineFolderOf would
    // only skip it.
    if (!source->Read(i, bytes, problem)) throw InputError(Printable(problem));
    return bytes;
  }
  throw InputError(Printable(path.string()) + ": the archive holds no such file");
}

}  // namespace mrz
