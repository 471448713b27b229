/*
 * Decides which keys take a screenshot, which folder receives it and what the window's title says
 * afterwards. CurrentShotsSetting does the gathering, from the environment, the working folder and
 * the desktop's user-dirs.dirs, and DefaultShotsFolder turns the gathered setting into a choice,
 * touching the disk only to resolve paths in Inside. Neither makes a folder or writes a shot.
 */
#include "host/shots_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>

#ifndef MARZIPLEX_SOURCE_DIR
#define MARZIPLEX_SOURCE_DIR ""
#endif

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int UsagePrintScreen = 0x46;  // USB usages, as SDL's scancodes are
constexpr int UsageS = 0x16;
// user-dirs.dirs is a few lines; anything larger is no such file.
constexpr std::uintmax_t UserDirsSizeLimit = std::uintmax_t(64) << 10;

std::string Environment(const char* name) {
  // getenv gives null for an unset variable, and a std::string cannot be built from null.
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// XDG_PICTURES_DIR="$HOME/Pictures" from the desktop's user-dirs.dirs, "" without one.
std::string PicturesFromUserDirs(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  fs::path file = fs::path(config) / "user-dirs.dirs";
  std::error_code error;
  // file_size reports failure as the largest uintmax_t, so a file that vanishes between the two
  // calls fails the limit too.
  if (config.empty() || !fs::is_regular_file(file, error) ||
      fs::file_size(file, error) > UserDirsSizeLimit) {
    return "";
  }
  std::ifstream in(file);
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    // The prefix is tested first, so back() is not reached on an empty line; a line commented out
    // with # fails the same test.
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // Only a leading $HOME is expanded: with home /home/u, $HOME/Pictures becomes
    // /home/u/Pictures.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
  }
  return "";
}

bool Inside(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(path, error);
  fs::path tree = fs::weakly_canonical(folder, error);
  if (error || tree.empty()) return false;
  // Whole path components are compared, so /src/app-old is not inside /src/app, while /src/app
  // itself is.
  auto [end, unused] = std::mismatch(tree.begin(), tree.end(), real.begin(), real.end());
  return end == tree.end();
}

}  // namespace

bool IsShotChord(int usage, bool ctrl, bool shift) {
  return usage == UsagePrintScreen || (usage == UsageS && ctrl && shift);
}

ShotsSetting CurrentShotsSetting() {
  ShotsSetting setting;
  std::error_code error;
  setting.Current = fs::current_path(error);
  setting.CurrentWritable = !error && ::access(setting.Current.c_str(), W_OK) == 0;
  setting.SourceTree = MARZIPLEX_SOURCE_DIR;
  setting.Home = Environment("HOME");
  setting.PicturesDir = Environment("XDG_PICTURES_DIR");
  if (setting.PicturesDir.empty()) setting.PicturesDir = PicturesFromUserDirs(setting.Home);
  return setting;
}

ShotsFolder DefaultShotsFolder(const ShotsSetting& setting) {
  bool inSources = !setting.SourceTree.empty() && Inside(setting.Current, setting.SourceTree);
  if (setting.CurrentWritable && !inSources) return {setting.Current, ""};
  fs::path pictures = setting.PicturesDir;
  // A relative folder would move with the working folder, so it is passed over like one that is
  // not set.
  if (pictures.empty() || pictures.is_relative()) pictures = fs::path(setting.Home) / "Pictures";
  return {pictures, "Marziplex"};
}

std::string ShotTitle(const fs::path& written) {
  return "Marziplex - screenshot " + written.filename().string() +
         " written (Print Screen or Ctrl+Shift+S)";
}

}  // namespace host
