#pragma once
// The DOS file system of the emulated PC, over one host directory. Names are DOS names:
// case-insensitive, 8.3, reported in upper case; host files whose names are not valid 8.3
// names are invisible to the program. So is anything that is not a regular file or a
// directory (FIFOs, devices, sockets) and every link that leads out of the folder: a
// magazine folder comes from an archive, and must not make the program read or write
// anything of the user's. Every operation returns a DOS error code (0 = success).
//
// A magazine kept in an archive adds its members to the folder's own files, read only: the
// folder is then the one the program's own files (its index) are written to, and a file of
// the folder hides a member of the same name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_folder.h"
#include "platform/magazine_members.h"

namespace platform {

namespace DosError {
inline constexpr int None = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int NoMoreFiles = 18;
inline constexpr int WriteFault = 29;
inline constexpr int ReadFault = 30;
}  // namespace DosError

namespace DosAttr {
inline constexpr uint8_t ReadOnly = 0x01;
inline constexpr uint8_t Hidden = 0x02;
inline constexpr uint8_t System = 0x04;
inline constexpr uint8_t VolumeId = 0x08;
inline constexpr uint8_t Directory = 0x10;
inline constexpr uint8_t Archive = 0x20;
inline constexpr uint8_t AnyFile = 0x3F;
}  // namespace DosAttr

struct DosEntry {
  std::string Name;  // DOS name, upper case
  uint32_t Size = 0;
  uint8_t Attr = 0;
};

struct DosSearch {
  DosEntry Found;
  std::vector<DosEntry> Pending;  // what the search still has to return
  size_t Next = 0;
};

// One file operation as a test's fault hook sees it (see Dos::SetFaultHook).
struct DosCall {
  enum Kind { Find, Open, Create, CreateUnique, Read, Write, Replace, Delete };
  Kind What = Open;
  std::string Name;    // the DOS name or pattern (Read, Write: the name the file was opened under)
  uint32_t Count = 0;  // Read, Write: the bytes asked for; the hook may lower it
};

class Dos {
 public:
  explicit Dos(std::filesystem::path root, std::shared_ptr<const MemberSource> members = nullptr);
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;
  ~Dos();

  const std::filesystem::path& Root() const { return root_; }

  int FindFirst(const std::string& pattern, uint8_t attrMask, DosSearch& search);
  int FindNext(DosSearch& search);

  int Open(const std::string& name, uint16_t& handle);    // existing file, read only
  int Create(const std::string& name, uint16_t& handle);  // truncates an existing file
  // Creates a new file under a name of its own in the folder (PREFIX and hexadecimal digits,
  // extension TMP), never an existing one, and returns its DOS name: the way to write a file
  // that then replaces another, without two writers or a planted link sharing it.
  int CreateUnique(const std::string& prefix, std::string& name, uint16_t& handle);
  int Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& got);
  int Write(uint16_t handle, const void* buffer, uint32_t count, uint32_t& written);
  int Seek(uint16_t handle, uint32_t position);
  int Position(uint16_t handle, uint32_t& position);
  int Size(uint16_t handle, uint32_t& size);
  int Close(uint16_t handle);
  // Renames a file, replacing the target if it exists (an extension the reader uses to
  // replace its index file atomically).
  int Replace(const std::string& from, const std::string& to);
  int Delete(const std::string& name);

  // For tests, failing hardware: the hook sees each operation before it is done; a non-zero
  // result is returned as its DOS error, and a lowered Count makes a read or write short (a
  // file cut short, a full disk). The hook may also change the host folder meanwhile.
  void SetFaultHook(std::function<int(DosCall&)> hook) { faultHook_ = std::move(hook); }

  // The host path a DOS name resolves to ("" with an error when it cannot). With mustExist
  // the entry must be one the program can see; without, the name may be new, and an existing
  // entry of that name is returned whatever it is (it is the one a rename replaces).
  int Resolve(const std::string& name, std::filesystem::path& path, bool mustExist);

 private:
  struct MemoryFile {
    std::vector<uint8_t> Bytes;
    uint32_t Position = 0;
  };
  // The member a name opens: one name, no folder, that the folder itself does not have.
  const Member* MemberNamed(const std::string& name, size_t& index);
  int OpenMember(size_t index, const std::string& name, uint16_t& handle);
  int ReadMemory(MemoryFile& file, void* buffer, uint32_t count, uint32_t& got);
  std::vector<DosEntry> Matches(const std::filesystem::path& dir, const std::string& pattern);
  FolderListing& ListingOf(const std::filesystem::path& dir);
  const std::filesystem::path& RealRoot();
  int AddHandle(int fd, uint16_t& handle, const std::string& name);
  int Injected(DosCall::Kind what, const std::string& name, uint32_t* count = nullptr);
  void FolderChanged() { listings_.clear(); }
  std::filesystem::path root_;
  std::filesystem::path realRoot_;  // the folder with every link resolved
  std::map<std::filesystem::path, FolderListing> listings_;
  std::shared_ptr<const MemberSource> members_;
  std::map<uint16_t, int> files_;               // DOS handle -> host descriptor
  std::map<uint16_t, MemoryFile> memoryFiles_;  // DOS handle -> a member read whole
  std::map<uint16_t, std::string> names_;       // DOS handle -> the name it was opened under
  std::function<int(DosCall&)> faultHook_;
  uint16_t nextHandle_ = 5;
};

}  // namespace platform
