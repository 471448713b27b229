#pragma once
// Magazines in archives as the toolkit's verbs take them: an archive (or a folder of per-issue
// archives) wherever a magazine folder goes, and ARCHIVE/ISSUEnnn.MRZ wherever an issue file
// goes. The verbs that read a folder's files by name get the magazine's members unpacked into a
// private scratch folder of the toolkit's own (removed when the toolkit ends), named after the
// archive so that messages still say where a file came from.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mrz {

// True when PATH is an archive or a folder of archives.
bool IsMagazineArchive(const std::filesystem::path& path);

// The folder to read PATH's magazine from: PATH itself for a folder of loose files, else the
// scratch folder with the magazine unpacked. Throws InputError naming PATH.
std::filesystem::path MagazineFolderOf(const std::filesystem::path& path);

// TEXT with every scratch folder an archive was unpacked into named as the archive it came
// from, so that messages and records name ARCHIVE/ISSUEnnn.MRZ, not a copy that goes at exit.
std::string ShownNames(std::string text);

// An issue argument: ARCHIVE/NAME is the magazine's file NAME (any case) in ARCHIVE, unpacked
// with the rest of the magazine beside it; anything else is returned as it is.
std::filesystem::path IssueFileOf(const std::filesystem::path& path);

// The bytes of ARCHIVE/NAME, when PATH names a member of an archive; nullopt when it does not.
// Throws InputError when the archive has no such member or it cannot be read.
std::optional<std::vector<uint8_t>> ReadArchiveMember(const std::filesystem::path& path);

}  // namespace mrz
