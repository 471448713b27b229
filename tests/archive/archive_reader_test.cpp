// The reader on a magazine in an archive shows what it shows on the unpacked folder, and
// keeps its index in the user's state folder, never beside the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/reader.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty, so comparing two missing files would succeed; the
// test checks first that the folder's shots hold something.
std::vector<char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Points XDG_STATE_HOME at a test folder for the object's lifetime and then restores the earlier
// value, or unsets the variable if there was none. It can't be copied, since each copy's
// destructor would change the environment again.
class StateHome {
 public:
  explicit StateHome(const fs::path& path) {
    const char* old = std::getenv("XDG_STATE_HOME");
    had_ = old != nullptr;
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    ::setenv("XDG_STATE_HOME", path.c_str(), 1);
  }
  StateHome(const StateHome&) = delete;
  StateHome& operator=(const StateHome&) = delete;
  ~StateHome() {
    if (had_) {
      ::setenv("XDG_STATE_HOME", old_.c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Runs the reader headless on one path with scripted keys, which save two screenshots named by the
// prefix SHOT plus a.png and b.png. Returns the exit status; anything on standard error fails the
// test.
int RunOn(const fs::path& magazine, const fs::path& shot) {
  host::ReaderOptions options;
  options.Headless = true;
  options.Directory = magazine;
  options.DirectoryGiven = true;
  // A first start answers the prompt, then the list, the menu and its first article.
  options.Keys =
      "Enter shot:" + shot.string() + "a.png Enter Enter shot:" + shot.string() + "b.png";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = host::RunReader(options);
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.empty()) << err;
  return status;
}

TEST(ArchiveReader, AnArchiveShowsWhatTheFolderShowsAndItsIndexGoesToTheStateFolder) {
  testing_support::TempDir work;
  testing_support::TempDir state;
  StateHome home(state.Path());
  fs::path demo = testing_support::BuildDir() / "demo";
  fs::create_directory(work.Path() / "mag");
  for (const auto& entry : fs::directory_iterator(demo)) {
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), work.Path() / "mag" / entry.path().filename());
  }
  // Copied, like the archives packed below, before any run, because the run on mag leaves its
  // MRZ.IDX in that folder.
  fs::copy(work.Path() / "mag", work.Path() / "issue");
  std::string zip = "cd '" + work.Path().string() +
                    "' && zip -q -r demo.zip mag && mkdir kinds && 7z a -bd kinds/demo.7z mag "
                    ">/dev/null && tar czf kinds/demo.tgz mag && tar cjf kinds/demo.tar.bz2 mag && "
                    "tar cJf kinds/demo.tar.xz mag && (cd mag && lha aqo7 ../kinds/demo.lzh *)";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  fs::create_directory(work.Path() / "shots");
  fs::path shots = work.Path() / "shots";

  ASSERT_EQ(RunOn(work.Path() / "mag", shots / "folder-"), 0);
  ASSERT_EQ(RunOn(work.Path() / "demo.zip", shots / "zip-"), 0);
  // An issue datafile, as a file manager opens one, stands for its folder.
  ASSERT_EQ(RunOn(work.Path() / "issue" / "ISSUE002.MRZ", shots / "issue-"), 0);
  for (const char* shot : {"a.png", "b.png"}) {
    std::vector<char> folder = Bytes(shots / (std::string("folder-") + shot));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder, Bytes(shots / (std::string("zip-") + shot))) << shot;
    EXPECT_EQ(folder, Bytes(shots / (std::string("issue-") + shot))) << shot;
  }
  for (const char* kind : {"demo.7z", "demo.tgz", "demo.tar.bz2", "demo.tar.xz", "demo.lzh"}) {
    ASSERT_EQ(RunOn(work.Path() / "kinds" / kind, shots / kind), 0) << kind;
    for (const char* shot : {"a.png", "b.png"}) {
      EXPECT_EQ(Bytes(shots / (std::string("folder-") + shot)),
                Bytes(shots / (std::string(kind) + shot)))
          << kind << " " << shot;
    }
  }
  std::vector<fs::path> indexes;
  for (const auto& entry : fs::recursive_directory_iterator(state.Path())) {
    if (entry.path().filename() == "MRZ.IDX") indexes.push_back(entry.path());
  }
  // The zip and the five kinds make six. The runs on mag and on the issue file add none here, as
  // those work on plain folders.
  ASSERT_EQ(indexes.size(), 6u);
  // Directory iteration has no fixed order, so this may be any of the six; going up two levels
  // from the file skips the folder in which the index lies.
  EXPECT_EQ(indexes[0].parent_path().parent_path(), state.Path() / "marziplex" / "index");
  EXPECT_EQ(Bytes(indexes[0]), Bytes(work.Path() / "mag" / "MRZ.IDX"));
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(work.Path())) {
    beside.push_back(entry.path().filename().string());
  }
  std::sort(beside.begin(), beside.end());
  // No MRZ.IDX appears next to demo.zip: the list is just what the test itself put there.
  EXPECT_EQ(beside, (std::vector<std::string>{"demo.zip", "issue", "kinds", "mag", "shots"}));
}

}  // namespace
