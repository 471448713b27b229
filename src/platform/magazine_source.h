#pragma once
// Where the reader's DOS file system finds a magazine the user named: a folder of loose files
// is the DOS folder itself; an archive or a folder of archives is shown through its members,
// and the folder the reader writes its index to is one of the user's state folder, named by
// a digest of the source's contents ($XDG_STATE_HOME/marziplex/index/DIGEST).
#include <filesystem>
#include <memory>
#include <string>

#include "platform/magazine_members.h"

namespace platform {

struct MagazineSource {
  std::filesystem::path Directory;              // the DOS folder
  std::shared_ptr<const MemberSource> Members;  // null for a folder of loose files
};

// The user's state folder: $XDG_STATE_HOME when it is absolute, else ~/.local/state; empty
// when neither can be had.
std::filesystem::path UserStateHome();

// The regular files of a folder the reader cannot write, read through the DOS file system's
// rules (DOS names, no link out of the folder), with the digest of their names, sizes and
// times.
std::unique_ptr<MemberSource> OpenFolderMembers(const std::filesystem::path& folder,
                                                std::string& digest);

// True when PATH names an archive or a folder of archives rather than a folder of loose files.
bool IsArchiveSource(const std::filesystem::path& path);

// Opens PATH as the magazine; a folder the user cannot write is read like an archive, so that
// its index too goes to the state folder. The lines about members left out go to standard error.
// False, with ERROR, when there is nothing to read or no state folder to keep the index in.
bool OpenMagazineSource(const std::filesystem::path& path, MagazineSource& source,
                        std::string& error);

}  // namespace platform
