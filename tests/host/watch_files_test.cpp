// What the live preview watches and copies: the manifest's own files, the font and pictures
// found beside it (or in the magazine folder above it), and a watcher that wakes on a save.
#include "host/watch_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Each furniture name is looked for beside the manifest, then one folder up, then in the fallback,
// and the first regular file wins. The font is thus taken from the parent: the entry in draft is a
// link to a folder, and the demo's copy comes later in the order. Names match whatever their case,
// but as a whole, so the .bak file is passed over.
TEST(WatchedIssue, TheManifestsTextsAndTheFurnitureBesideItAboveItOrInTheFallback) {
  TempDir dir;
  fs::create_directory(dir.Path() / "draft");
  fs::create_directory(dir.Path() / "demo");
  dir.WriteFile("Font.Dat", "the magazine's font");
  dir.WriteFile("demo/FONT.DAT", "the demo's font, not taken");
  dir.WriteFile("demo/CREDITS.PCX", "the demo's credits");
  dir.WriteFile("draft/marziple.pcx", "the title, beside the manifest");
  dir.WriteFile("draft/MARZIPLE.PCX.bak", "an editor's leftover");
  fs::create_directory_symlink(dir.Path(), dir.Path() / "draft/FONT.DAT");  // not a file
  dir.WriteFile("draft/issue.toml",
                "issue = 7\nleft = 1\ntop = 2\n"
                "[[article]]\ntitle = \"A\"\nfile = \"a.txt\"\n"
                "[[article]]\ntitle = \"B\"\nfile = \"more/../b.txt\"\n"
                "[[menu]]\nentries = [ { text = \"A\", article = 0 } ]\n");
  host::WatchedIssue issue;
  std::string error;
  ASSERT_TRUE(
      host::ReadWatchedIssue(dir.Path() / "draft/issue.toml", dir.Path() / "demo", issue, error))
      << error;
  EXPECT_EQ(issue.Number, 7);
  fs::path draft = dir.Path() / "draft";
  // The manifest comes first, then the texts in article order. Neither text exists on disk, so
  // they are listed from the manifest alone, and more/../b.txt is reduced to b.txt although there
  // is no folder called more.
  EXPECT_EQ(issue.Files,
            (std::vector<fs::path>{draft / "issue.toml", draft / "a.txt", draft / "b.txt"}));
  // Paths keep the spelling found on disk, such as Font.Dat.
  EXPECT_EQ(issue.Furniture, (std::vector<fs::path>{dir.Path() / "Font.Dat", draft / "marziple.pcx",
                                                    dir.Path() / "demo/CREDITS.PCX"}));
}

// The array is never closed, so parsing fails. The error has to name the file for the user to know
// which one to mend.
TEST(WatchedIssue, ABrokenManifestIsRefusedNamingIt) {
  TempDir dir;
  dir.WriteFile("issue.toml", "left = [\n");
  host::WatchedIssue issue;
  std::string error;
  EXPECT_FALSE(host::ReadWatchedIssue(dir.Path() / "issue.toml", "", issue, error));
  EXPECT_NE(error.find("issue.toml"), std::string::npos) << error;
}

// A save in place and a save by rename each wake the watcher, and it stops when asked.
TEST(FileWatcher, WakesForASaveInPlaceAndARenameOver) {
  TempDir dir;
  dir.WriteFile("text.txt", "first");
  // The callback refers to these three locals, so they are declared before the watcher and outlive
  // it.
  std::mutex lock;
  std::condition_variable woken;
  int wakes = 0;
  host::FileWatcher watcher;
  std::string error;
  ASSERT_TRUE(watcher.Start(
      {dir.Path() / "text.txt"},
      [&] {
        std::lock_guard<std::mutex> hold(lock);
        ++wakes;
        woken.notify_all();
      },
      error))
      << error;
  // Waits for at least the given count, since one save may wake the watcher more than once. A wake
  // that came before the call counts too, and after ten seconds without enough of them the result
  // is false.
  auto waitForWakes = [&](int count) {
    std::unique_lock<std::mutex> hold(lock);
    return woken.wait_for(hold, std::chrono::seconds(10), [&] { return wakes >= count; });
  };
  dir.WriteFile("text.txt", "saved in place");
  EXPECT_TRUE(waitForWakes(1));
  int afterFirst = wakes;
  // The rename puts a different file under the watched name, so a watch bound to the old file
  // alone would miss it.
  dir.WriteFile("text.new", "saved by rename");
  fs::rename(dir.Path() / "text.new", dir.Path() / "text.txt");
  EXPECT_TRUE(waitForWakes(afterFirst + 1));
  watcher.Stop();
}

// Start fails at once when the folder holding a watched file is missing, and its error contains
// the folder's name.
TEST(FileWatcher, AFolderThatIsNotThereIsReported) {
  TempDir dir;
  host::FileWatcher watcher;
  std::string error;
  EXPECT_FALSE(watcher.Start(
      {dir.Path() / "gone/text.txt"}, [] {}, error));
  EXPECT_NE(error.find("gone"), std::string::npos) << error;
}

}  // namespace
