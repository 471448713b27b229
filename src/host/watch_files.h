#pragma once
// What `marziplex --watch` looks after: the files a manifest packs (the manifest and its article
// texts) and the magazine's own files beside it (the font and the pictures), and a watcher that
// wakes the host when one of them is saved. The watcher sleeps in the kernel (inotify) until
// something changes: a reader left open on a manifest costs nothing while nobody edits.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace host {

struct WatchedIssue {
  int Number = 1;                                // the issue's number, as the manifest gives it
  std::vector<std::filesystem::path> Files;      // the manifest and the texts it names
  std::vector<std::filesystem::path> Furniture;  // FONT.DAT and the pictures found beside it
};

// The manifest's issue number and files, and the furniture in its folder, the folder above
// (where a magazine keeps its issues' folders) or else FALLBACK (the demo magazine's, so that
// texts alone show in the demo's dress); false, with the reason in ERROR, when the manifest
// cannot be read as TOML. The files are only named here: the pack checks them.
bool ReadWatchedIssue(const std::filesystem::path& manifest, const std::filesystem::path& fallback,
                      WatchedIssue& issue, std::string& error);

// Calls CHANGED from a thread of its own whenever one of the files is written and closed,
// or replaced by a rename (as editors save), until it is stopped. False, with the folders it
// cannot watch in ERROR, when some cannot be: the others are watched still.
class FileWatcher {
 public:
  FileWatcher() = default;
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;
  ~FileWatcher();

  bool Start(const std::vector<std::filesystem::path>& files, std::function<void()> changed,
             std::string& error);
  void Stop();

 private:
  struct Watch {
    int Descriptor = -1;
    std::string Name;
  };
  void Run();
  bool Matches(int descriptor, const std::string& name) const;

  int inotify_ = -1;
  int stopEvent_ = -1;
  std::vector<Watch> watches_;
  std::function<void()> changed_;
  std::thread thread_;
};

}  // namespace host
