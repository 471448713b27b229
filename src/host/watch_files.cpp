/*
 * Lists the files a manifest depends on, and waits on a separate thread until one of them is
 * saved. ReadWatchedIssue makes the list; FileWatcher watches the folders of the paths it is given
 * and picks out the events that carry their names. Start fills watches_ and changed_ before the
 * thread begins, which is why Run reads them without a lock. Stop wakes the thread through an
 * eventfd, because a poll without a timeout would otherwise sleep on.
 */
#include "host/watch_files.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace host {
namespace fs = std::filesystem;

namespace {

// In upper case, because FindInFolder compares them with upper-cased file names.
constexpr std::array<const char*, 3> FurnitureNames = {"FONT.DAT", "MARZIPLE.PCX", "CREDITS.PCX"};

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 0x7F may have.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// NAME in FOLDER whatever its case, as the reader finds it: a regular file, or none.
std::optional<fs::path> FindInFolder(const fs::path& folder, const std::string& name) {
  std::error_code failure;
  // A folder that cannot be opened yields an empty iteration, and so no file.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    if (Upper(entry.path().filename().string()) != name) continue;
    // is_regular_file follows links, so a symbolic link needs its own test. Where two names differ
    // only in case, the first the folder lists is taken.
    if (entry.is_regular_file(failure) && !entry.is_symlink(failure)) return entry.path();
  }
  return std::nullopt;
}

std::vector<fs::path> FindFurniture(const fs::path& manifest, const fs::path& fallback) {
  fs::path folder = manifest.parent_path().empty() ? fs::path(".") : manifest.parent_path();
  std::vector<fs::path> found;
  for (const char* name : FurnitureNames) {
    // Each name is searched for by itself, so the font may come from the manifest's folder and a
    // picture from the fallback.
    std::optional<fs::path> file = FindInFolder(folder, name);
    if (!file) file = FindInFolder(folder / "..", name);
    if (!file && !fallback.empty()) file = FindInFolder(fallback, name);
    // Turns issues/3/../FONT.DAT into issues/FONT.DAT.
    if (file) found.push_back(file->lexically_normal());
  }
  return found;
}

// The parser's message shows on the terminal: a control character it quotes from the file
// must not reach the terminal as one.
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    auto byte = static_cast<unsigned char>(c);
    // Line breaks and tabs become ? as well; bytes from 0x80 up pass, so UTF-8 text survives.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

bool ReadWatchedIssue(const fs::path& manifest, const fs::path& fallback, WatchedIssue& issue,
                      std::string& error) {
  toml::table root;
  try {
    root = toml::parse_file(manifest.string());
  } catch (const toml::parse_error& failure) {
    error = Shown(manifest.string() + ": " + std::string(failure.description()));
    return false;
  }
  // Reset only after the parse has succeeded: on a failed one the caller keeps its last good list
  // and can go on watching those files.
  issue = WatchedIssue{};
  if (std::optional<int64_t> number = root["issue"].value<int64_t>()) {
    // A missing number, or one outside this range, leaves the default of 1.
    if (*number >= 1 && *number <= 999) issue.Number = int(*number);
  }
  issue.Files.push_back(manifest);
  if (const toml::array* articles = root["article"].as_array()) {
    for (const toml::node& article : *articles) {
      std::optional<std::string> file = article.at_path("file").value<std::string>();
      // An absolute name replaces the manifest's folder instead of being joined to it.
      if (file) issue.Files.push_back((manifest.parent_path() / *file).lexically_normal());
    }
  }
  issue.Furniture = FindFurniture(manifest, fallback);
  return true;
}

FileWatcher::~FileWatcher() { Stop(); }

bool FileWatcher::Start(const std::vector<fs::path>& files, std::function<void()> changed,
                        std::string& error) {
  // Lets Start be called again with a new list, as WatchInWindow does after each reload.
  Stop();
  error.clear();
  // Close-on-exec keeps both descriptors out of the pack tool that RunTool spawns; non-blocking
  // lets Run read without getting stuck when nothing is there.
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (inotify_ < 0 || stopEvent_ < 0) {
    // The text is built before Stop, whose close calls may change errno.
    error = std::string("cannot watch the files: ") + std::strerror(errno);
    Stop();
    return false;
  }
  // Editors save by writing in place or by renaming a new file over the old: the folder is
  // watched, so that a file replaced under its name is still seen.
  for (const fs::path& file : files) {
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    // inotify gives the same descriptor for a folder added twice, so files in one folder share it
    // and Matches must compare the name too.
    int descriptor = inotify_add_watch(inotify_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    if (descriptor >= 0) {
      watches_.push_back(Watch{descriptor, file.filename().string()});
    } else {
      error += (error.empty() ? "cannot watch " : ", ") + folder.string() + " (" +
               std::strerror(errno) + ")";
    }
  }
  // What can be watched is: a folder named by a manifest that is being mended may come later.
  changed_ = std::move(changed);
  if (!watches_.empty()) thread_ = std::thread([this] { Run(); });
  return error.empty();
}

// Joining waits for a running changed_ to return, so changed_ must not call Stop or Start itself.
void FileWatcher::Stop() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    if (write(stopEvent_, &one, sizeof one) != sizeof one) thread_.detach();
    if (thread_.joinable()) thread_.join();
  }
  if (inotify_ >= 0) close(inotify_);
  if (stopEvent_ >= 0) close(stopEvent_);
  inotify_ = stopEvent_ = -1;
  watches_.clear();
}

bool FileWatcher::Matches(int descriptor, const std::string& name) const {
  return std::any_of(watches_.begin(), watches_.end(), [&](const Watch& watch) {
    return watch.Descriptor == descriptor && watch.Name == name;
  });
}

void FileWatcher::Run() {
  alignas(inotify_event) std::array<char, 8192> buffer{};
  std::array<pollfd, 2> waits = {pollfd{inotify_, POLLIN, 0}, pollfd{stopEvent_, POLLIN, 0}};
  while (true) {
    if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return;
    // Looked at before the file events, so a stop wins over changes still waiting.
    if ((waits[1].revents & POLLIN) != 0) return;
    ssize_t length = read(inotify_, buffer.data(), buffer.size());
    // An interrupted poll or an empty queue ends up here and simply waits again.
    if (length <= 0) continue;
    bool relevant = false;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      // The kernel pads the name with zero bytes and event.len counts them: FONT.DAT comes with a
      // length of 16, so strnlen finds the name's end while the step below uses the full length.
      std::string name(buffer.data() + at + sizeof event,
                       strnlen(buffer.data() + at + sizeof event, event.len));
      relevant = relevant || Matches(event.wd, name);
      at += ssize_t(sizeof event + event.len);
    }
    // At most one call for each read, however many of its events match, and made on this thread.
    if (relevant) changed_();
  }
}

}  // namespace host
