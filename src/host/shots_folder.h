#pragma once
// The window's screenshots: the chords that take one, where they go when --shots names no
// folder, and what the window's title says of a shot just written.
#include <filesystem>
#include <string>

namespace host {

// Print Screen, or Ctrl+Shift+S for desktops whose window manager takes Print Screen for
// itself (openbox, among others, binds it to its own screenshot tool).
bool IsShotChord(int usage, bool ctrl, bool shift);

// Where the shots go: a folder taken as named, and a folder of the reader's own inside it,
// made when missing ("" for none).
struct ShotsFolder {
  std::filesystem::path Folder;
  std::filesystem::path Below;
};

// What the default depends on, gathered from the process by CurrentShotsSetting.
struct ShotsSetting {
  std::filesystem::path Current;  // the working folder
  bool CurrentWritable = false;
  std::filesystem::path SourceTree;  // the sources this reader was built from
  std::string PicturesDir;           // $XDG_PICTURES_DIR, or the desktop's user-dirs.dirs
  std::string Home;                  // $HOME
};
ShotsSetting CurrentShotsSetting();

// The current folder when it is writable and not inside the source tree (where `make run`
// starts the reader, and a shot would be a stray file among the sources); otherwise
// Marziplex in the pictures folder ($XDG_PICTURES_DIR, else ~/Pictures).
ShotsFolder DefaultShotsFolder(const ShotsSetting& setting);

// The window's title while it shows that a shot was written, naming both chords.
std::string ShotTitle(const std::filesystem::path& written);

}  // namespace host
