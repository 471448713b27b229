// The one writer against names planted where it writes: a link, a dangling link, a FIFO and a
// folder at the target's name and on the way to it. Nothing outside the folder written into
// may change, in contents or in mode.
#include "platform/file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/planted.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using platform::WriteFolder;
using testing_support::FileText;
using testing_support::KindAt;
using testing_support::ModeOf;
using testing_support::TempDir;

// A file of the user's outside the output folder, private to them.
struct Sentinel {
  // The mode is set outright, so the 0600 checked later does not depend on the umask the tests run
  // under.
  explicit Sentinel(const TempDir& dir) : Path(dir.Path() / "victim") {
    dir.WriteFile("victim", "the user's own words");
    fs::permissions(Path, fs::perms::owner_read | fs::perms::owner_write);
  }
  // Contents and mode are checked apart, since a writer that follows a link could leave the bytes
  // alone and still change the mode.
  void ExpectUnchanged(const std::string& what) const {
    EXPECT_EQ(FileText(Path), "the user's own words") << what;
    EXPECT_EQ(ModeOf(Path), 0600u) << what;
  }
  fs::path Path;
};

// Puts one kind of obstacle at the given name; "none" matches no branch and leaves the name free.
// The victim's parent folder serves two kinds: "dangling" points at a name in it that is never
// created, and "folder-link" at the folder itself.
void Plant(const std::string& kind, const fs::path& at, const fs::path& victim) {
  if (kind == "link") fs::create_symlink(victim, at);
  if (kind == "dangling") fs::create_symlink(victim.parent_path() / "nowhere", at);
  if (kind == "fifo") {
    // A failed assertion returns from this helper only, so the calling test would carry on without
    // its FIFO.
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
  }
  if (kind == "folder") fs::create_directory(at);
  if (kind == "folder-link") fs::create_symlink(victim.parent_path(), at);
}

// Directory iteration skips "." and "..", so a folder without dot names gives an empty list. The
// order is unspecified, which does not matter while callers compare with an empty list.
std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// Each case gets its own temporary folder, so no planted name carries over to the next. A link to
// a folder counts as a link and is replaced; only a real folder is refused.
TEST(FileWriter, WhatStandsAtTheTargetIsReplacedNeverWrittenThroughAndAFolderIsRefused) {
  struct Case {
    const char* planted;
    bool written;
    const char* message;
  } cases[] = {
      {"none", true, ""},
      {"link", true, ""},
      {"dangling", true, ""},
      {"fifo", true, ""},
      {"folder", false, "out/index.txt: is a folder, not a file"},
      {"folder-link", true, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Sentinel victim(dir);
    fs::create_directory(dir.Path() / "out");
    Plant(c.planted, dir.Path() / "out" / "index.txt", victim.Path);
    WriteFolder out;
    std::string error;
    ASSERT_TRUE(WriteFolder::OpenNamed(dir.Path() / "out", false, out, error)) << error;
    bool written = out.WriteFile("index.txt", std::string("new text"), error);
    EXPECT_EQ(written, c.written) << c.planted << ": " << error;
    if (c.written) {
      // Reading through a link would give the same new text, so it is the kind that tells
      // replacing from writing through.
      EXPECT_EQ(KindAt(dir.Path() / "out" / "index.txt"), "file") << c.planted;
      EXPECT_EQ(FileText(dir.Path() / "out" / "index.txt"), "new text") << c.planted;
    } else {
      // Only the end of the path is matched, so the test need not know what comes before it in the
      // message.
      EXPECT_NE(error.find(c.message), std::string::npos) << c.planted << ": " << error;
    }
    victim.ExpectUnchanged(c.planted);
    // Opening the dangling link with permission to create would have made this file.
    EXPECT_EQ(KindAt(dir.Path() / "nowhere"), "nothing") << c.planted;
    EXPECT_EQ(Hidden(dir.Path() / "out"), std::vector<std::string>{}) << c.planted;
  }
}

// The obstacle now stands at a folder's name on the way to the file, where nothing may be
// replaced: the name is either usable as a folder or refused.
TEST(FileWriter, FoldersBelowTheNamedOneAreMadeAndALinkOnTheWayIsRefused) {
  for (const char* planted : {"none", "link", "dangling", "fifo", "folder", "folder-link"}) {
    TempDir dir;
    Sentinel victim(dir);
    fs::create_directory(dir.Path() / "out");
    Plant(planted, dir.Path() / "out" / "ISSUE001", victim.Path);
    WriteFolder out, issue;
    std::string error;
    ASSERT_TRUE(WriteFolder::OpenNamed(dir.Path() / "out", false, out, error)) << error;
    bool opened = out.OpenBelow("ISSUE001", true, issue, error);
    // A free name is made into a folder and a real folder is used as it is. "folder-link" also
    // leads to a real folder, yet it is refused.
    bool usable = std::string(planted) == "none" || std::string(planted) == "folder";
    EXPECT_EQ(opened, usable) << planted << ": " << error;
    if (opened) {
      EXPECT_TRUE(issue.WriteFile("index.txt", std::string("x"), error)) << error;
      EXPECT_EQ(FileText(dir.Path() / "out" / "ISSUE001" / "index.txt"), "x");
    } else {
      EXPECT_NE(error.find("out/ISSUE001: is not a folder"), std::string::npos) << error;
    }
    victim.ExpectUnchanged(planted);
    // The folder link points at the temporary folder itself, so a writer that followed it would
    // have left its file here.
    EXPECT_EQ(KindAt(dir.Path() / "index.txt"), "nothing") << planted;
  }
}

TEST(FileWriter, TheNamedFileMayBeALinkAsWithAShell) {
  TempDir dir;
  Sentinel victim(dir);
  std::string error;
  const std::string bytes = "written";
  // The span only views the bytes, so they must outlive each call; every call reports into the
  // same error string.
  auto write = [&](const fs::path& path) {
    return platform::WriteNamedFile(
        path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
  };
  // A link the user named is followed, and the file it reaches keeps its mode.
  fs::create_symlink(victim.Path, dir.Path() / "typed");
  ASSERT_TRUE(write(dir.Path() / "typed")) << error;
  EXPECT_EQ(KindAt(dir.Path() / "typed"), "link");
  EXPECT_EQ(FileText(victim.Path), "written");
  EXPECT_EQ(ModeOf(victim.Path), 0600u);
  // To /dev/null: written through, the link stays.
  fs::create_symlink("/dev/null", dir.Path() / "null");
  EXPECT_TRUE(write(dir.Path() / "null")) << error;
  // The device must still be a device: a writer that put a new file at the link's end would have
  // turned it into a regular one.
  EXPECT_EQ(KindAt("/dev/null"), "other");
  fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling");
  EXPECT_FALSE(write(dir.Path() / "dangling"));
  EXPECT_NE(error.find("is a link to nothing"), std::string::npos) << error;
  EXPECT_EQ(KindAt(dir.Path() / "nowhere"), "nothing");
  fs::create_directory(dir.Path() / "folder");
  EXPECT_FALSE(write(dir.Path() / "folder"));
  EXPECT_NE(error.find("is a folder, not a file"), std::string::npos) << error;
  EXPECT_FALSE(write(dir.Path() / "missing" / "file"));
  EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{});
}

// Everything runs on one thread, so neither the writer nor the reader may block waiting for the
// other.
TEST(FileWriter, ANamedFifoIsWrittenThroughToItsReaderAndOneNobodyReadsIsRefused) {
  TempDir dir;
  fs::path fifo = dir.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<uint8_t> bytes = {'p', 'n', 'g'};
  std::string error;
  EXPECT_FALSE(platform::WriteNamedFile(fifo, bytes, error));
  EXPECT_NE(error.find("fifo: is a FIFO nobody reads"), std::string::npos) << error;
  // Without O_NONBLOCK this open would wait for a writer that never comes. Once it is open, the
  // three bytes can sit in the pipe until they are read below.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(platform::WriteNamedFile(fifo, bytes, error)) << error;
  std::vector<uint8_t> got(8);
  ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  // A failed read returns -1; raising it to 0 avoids a huge size after the cast and lets the
  // comparison fail normally.
  got.resize(size_t(std::max<ssize_t>(n, 0)));
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(KindAt(fifo), "fifo");
}

TEST(FileWriter, TemporaryNamesFitBesideTheLongestNamesAndCannotBeForeseen) {
  TempDir dir;
  WriteFolder out;
  std::string error;
  ASSERT_TRUE(WriteFolder::OpenNamed(dir.Path(), false, out, error)) << error;
  // 255 bytes is the usual limit for one name, so a temporary name made by adding to the target's
  // name would be too long.
  const std::string longest(255, 'n');
  EXPECT_TRUE(out.WriteFile(longest, std::string("x"), error)) << error;
  EXPECT_EQ(FileText(dir.Path() / longest), "x");
  EXPECT_NE(platform::RandomName(12), platform::RandomName(12));
}

TEST(FileWriter, AStagedFolderReplacesAnEarlierOneWholeAndALinkInsideIsRemovedAsALink) {
  TempDir dir;
  Sentinel victim(dir);
  WriteFolder root;
  std::string error;
  ASSERT_TRUE(WriteFolder::OpenNamed(dir.Path(), false, root, error)) << error;
  fs::create_directory(dir.Path() / "site");
  fs::create_symlink(victim.Path, dir.Path() / "site" / "planted");
  // This link leads back to the folder that holds everything, so a removal that followed it would
  // delete the victim and the staged folders too.
  fs::create_symlink(dir.Path(), dir.Path() / "site" / "up");
  std::string staged;
  ASSERT_TRUE(root.MakeStagingFolder(".site.", staged, error)) << error;
  std::string again;
  ASSERT_TRUE(root.MakeStagingFolder(".site.", again, error)) << error;
  EXPECT_NE(staged, again);
  WriteFolder inside;
  ASSERT_TRUE(root.OpenBelow(staged, false, inside, error)) << error;
  ASSERT_TRUE(inside.WriteFile("index.html", std::string("page"), error)) << error;
  ASSERT_TRUE(root.ReplaceFolder(staged, "site", error)) << error;
  EXPECT_EQ(FileText(dir.Path() / "site" / "index.html"), "page");
  // The old entry is gone, so the folder was replaced and not merged with the new one.
  EXPECT_EQ(KindAt(dir.Path() / "site" / "planted"), "nothing");
  EXPECT_EQ(KindAt(dir.Path() / staged), "nothing");
  victim.ExpectUnchanged("replaced folder");
  // The second staging folder was never moved into place, so it has to be removed before the check
  // for leftovers.
  EXPECT_TRUE(root.RemoveTree(again, error)) << error;
  EXPECT_EQ(Hidden(dir.Path()), std::vector<std::string>{});
}

}  // namespace
