/*
 * Decides where a magazine's files are read from and where its index is kept. A writable folder
 * serves as both: it becomes the source's Directory and no Members are set. Archives and folders
 * the user cannot write instead supply a MemberSource and a digest of their contents, and the
 * digest names an index folder below the user's state folder, which becomes Directory.
 * OpenMagazineSource makes the choice, and PlaceIndex finishes it for the read-only kinds.
 */
#include "platform/magazine_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/archive_source.h"
#include "platform/dos_folder.h"
#include "platform/file_writer.h"

namespace platform {

std::filesystem::path UserStateHome() {
  // A relative XDG_STATE_HOME counts as unset, so the index never depends on the current directory
  // through it. With HOME=/home/u the fallback is /home/u/.local/state; an empty path means that
  // neither variable helps.
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  if (stateHome != nullptr && std::filesystem::path(stateHome).is_absolute()) return stateHome;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::filesystem::path(home) / ".local" / "state";
}

namespace {

// An issue datafile named as the magazine (a file manager opening one) stands for its folder.
bool IsIssueFile(const std::filesystem::path& path) {
  std::error_code failure;
  return std::filesystem::is_regular_file(path, failure) &&
         DosWildcardMatch("ISSUE???.MRZ", DosNameOf(path.filename().string()));
}

// The members of a plain folder. members_ and hosts_ run in parallel: entry i of one gives the DOS
// name and size, entry i of the other the host name that Read opens, so both must grow together.
class FolderMembers final : public MemberSource {
 public:
  FolderMembers(std::filesystem::path folder, std::string& digest);
  const std::vector<Member>& Members() const override { return members_; }
  bool Read(size_t index, std::vector<uint8_t>& bytes, std::string& problem) const override;

 private:
  std::filesystem::path folder_;
  // The folder with its links resolved, against which each file's real path is checked; it stays
  // empty if realpath fails.
  std::filesystem::path realFolder_;
  std::vector<Member> members_;
  std::vector<std::string> hosts_;
};

FolderMembers::FolderMembers(std::filesystem::path folder, std::string& digest)
    : folder_(std::move(folder)) {
  char real[PATH_MAX];
  if (::realpath(folder_.c_str(), real) != nullptr) realFolder_ = real;
  FolderListing listing;
  listing.Refresh(folder_);
  ContentDigest names;
  for (const FolderListing::Name& name : listing.InOrder()) {
    EntryKind kind = Inspect(realFolder_, folder_ / name.Host);
    if (kind.Is != EntryKind::File || kind.Size > MemberSizeLimit) continue;
    members_.push_back(Member{name.Dos, kind.Size});
    hosts_.push_back(name.Host);
    // Zeroed first, so that a failed stat adds a zero time to the digest and not stray bytes.
    struct stat info {};
    ::stat((folder_ / name.Host).c_str(), &info);
    // Name, size and modification time stand for the contents, which are not read here. A file
    // touched or resized therefore gives another digest, and with it another index folder.
    names.Add(name.Host);
    names.Add(&kind.Size, sizeof kind.Size);
    names.Add(&info.st_mtim, sizeof info.st_mtim);
  }
  digest = names.Hex();
}

// As the DOS file system opens a file: inside the folder, no link followed, no FIFO waited on.
bool FolderMembers::Read(size_t index, std::vector<uint8_t>& bytes, std::string& problem) const {
  std::filesystem::path shown = folder_ / hosts_.at(index);
  std::filesystem::path real = RealPathInside(realFolder_, shown);
  int fd = real.empty() ? -1 : ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  // Checked on the open descriptor, since the file may have changed since the folder was listed;
  // the size used is the present one, not that in members_.
  bool whole = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
               uint64_t(info.st_size) <= MemberSizeLimit;
  if (whole) {
    bytes.resize(size_t(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      // A read may return less than was asked, so it goes on from got. An error, or an end reached
      // early because the file shrank, leaves got short and the whole read fails.
      ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
      if (n <= 0) break;
      got += size_t(n);
    }
    whole = got == bytes.size();
  }
  if (fd >= 0) ::close(fd);
  if (!whole) {
    bytes.clear();
    problem = shown.string() + ": cannot be read";
  }
  return whole;
}

// The index's folder in the user's state folder, made when it is not there.
bool PlaceIndex(std::unique_ptr<MemberSource> members, const std::string& digest,
                MagazineSource& source, std::string& error) {
  std::filesystem::path stateHome = UserStateHome();
  if (stateHome.empty()) {
    error = "neither XDG_STATE_HOME nor HOME is set: there is no folder for the index";
    return false;
  }
  WriteFolder home;
  WriteFolder index;
  if (!WriteFolder::OpenNamed(stateHome, true, home, error) ||
      !home.OpenBelow(std::filesystem::path("marziplex") / "index" / digest, true, index, error)) {
    return false;
  }
  // Set only once both folders are open, so a failure leaves the source as it was.
  source.Directory = index.Path();
  source.Members = std::move(members);
  return true;
}

}  // namespace

std::unique_ptr<MemberSource> OpenFolderMembers(const std::filesystem::path& folder,
                                                std::string& digest) {
  return std::make_unique<FolderMembers>(folder, digest);
}

bool IsArchiveSource(const std::filesystem::path& path) {
  std::error_code failure;
  // Any other regular file is taken for an archive by its kind alone; ArchiveSource::Open then
  // accepts or refuses it.
  if (std::filesystem::is_regular_file(path, failure)) return !IsIssueFile(path);
  return std::filesystem::is_directory(path, failure) && IsFolderOfArchives(path);
}

bool OpenMagazineSource(const std::filesystem::path& path, MagazineSource& source,
                        std::string& error) {
  source = MagazineSource{};
  std::filesystem::path folder = path;
  // A bare "ISSUE001.MRZ" has no parent path, so it stands for the current directory.
  if (IsIssueFile(path)) folder = path.has_parent_path() ? path.parent_path() : ".";
  std::string digest;
  std::unique_ptr<MemberSource> members;
  if (IsArchiveSource(folder)) {
    std::unique_ptr<ArchiveSource> archive = ArchiveSource::Open(folder, error);
    if (!archive) return false;
    for (const std::string& problem : archive->Problems()) {
      std::fprintf(stderr, "marziplex: %s\n", problem.c_str());
    }
    digest = archive->Digest();
    members = std::move(archive);
  } else if (std::error_code failure; std::filesystem::is_directory(folder, failure) &&
                                      ::access(folder.c_str(), W_OK) != 0) {
    // A folder the user cannot write (a CD, a shared copy): its index goes where archives' go.
    members = OpenFolderMembers(folder, digest);
  } else {
    // A path that does not exist also ends here, so true does not prove that the folder is there.
    source.Directory = folder;
    return true;
  }
  return PlaceIndex(std::move(members), digest, source, error);
}

}  // namespace platform
