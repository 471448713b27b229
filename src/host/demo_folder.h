#pragma once
// marziplex --demo: the demo magazine that comes with the reader, opened through a copy of the
// user's own, so that the reader can write MRZ.IDX (and F12 rewrite it) beside the issues even
// when the installed magazine lies in a folder only root may write to.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Where the installed demo magazine may be, in the order they are tried: beside the program as
// installed (PREFIX/bin/../share/marziplex/demo), in the build tree the program was built in
// (build/PRESET/src/host/../../demo), and the data folder this build was configured to install
// into.
std::vector<std::filesystem::path> DemoCandidates(const std::filesystem::path& executable);
// The first candidate that holds a FONT.DAT.
std::optional<std::filesystem::path> FindInstalledDemo(const std::filesystem::path& executable);

// The folder the user's data lives in: $XDG_DATA_HOME, or ~/.local/share when XDG_DATA_HOME
// is unset or not an absolute path. Empty when neither it nor HOME is set.
std::filesystem::path UserDataHome();
// Where the user's copy lies in it: DATA_HOME/marziplex/demo.
std::filesystem::path DemoCopyIn(const std::filesystem::path& dataHome);

// Makes the copy in DATA_HOME, or brings it up to date: each file of the installed magazine
// (its issues, FONT.DAT and the PCX pictures) is copied when the copy lacks it or the installed
// one is newer (whole or not at all, its time kept). Issue files the installed magazine no
// longer has are removed, and when the issues changed the copy's MRZ.IDX goes too, so that the
// reader scans them afresh. Files of the reader's own (MRZ.IDX, pictures taken) are otherwise
// left alone. DATA_HOME is taken as the user set it, links on its path included, and made when
// missing; below it nothing is followed: a link at marziplex or marziplex/demo is refused, one
// at a file's name is replaced, and what it leads to is never touched. False with the reason in
// error when the copy cannot be made.
bool RefreshDemoCopy(const std::filesystem::path& installed, const std::filesystem::path& dataHome,
                     std::string& error);

// The folder holds at least one issue datafile (ISSUE*.MRZ, in any case).
bool FolderHasIssues(const std::filesystem::path& folder);

}  // namespace host
