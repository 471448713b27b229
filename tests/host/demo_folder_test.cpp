// marziplex --demo: the user's copy of the installed demo magazine, made, kept and refreshed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "host/demo_folder.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Opening follows links, unlike Kind below. A file that cannot be opened gives an empty string.
std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at the name itself, so a link is reported as a link even when it dangles or leads to
// a folder. A failing lstat counts as "nothing".
std::string Kind(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  return S_ISDIR(info.st_mode) ? "folder" : "other";
}

// What lies outside the copy and must stay as it is: a private file of the user's and another
// magazine, each a link planted in the copy could lead to.
struct Outside {
  // Declared before the paths below, because their initialisers call dir.Path() and members are
  // initialised in this order.
  TempDir dir;
  fs::path victim = dir.Path() / "victim";
  fs::path magazine = dir.Path() / "other";
  fs::path nowhere = dir.Path() / "nowhere";
  Outside() {
    dir.WriteFile("victim", "the user's own words");
    // Set explicitly, so that the 0600 compared in ExpectUnchanged does not depend on the umask.
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(magazine);
    // An issue the installed magazine lacks: a refresh that followed a link to this folder could
    // take it for a withdrawn one and delete it. FONT.DAT and MRZ.IDX share their names with
    // installed files, so a write or removal through the link would show as well.
    dir.WriteFile("other/ISSUE009.MRZ", "nine");
    dir.WriteFile("other/FONT.DAT", "another font");
    dir.WriteFile("other/MRZ.IDX", "another index");
  }
  // Returns void because ASSERT_EQ needs that; a failure there leaves only this function, and the
  // calling test goes on.
  void Plant(const std::string& kind, const fs::path& at) const {
    if (kind == "link") fs::create_symlink(victim, at);
    if (kind == "magazine-link") fs::create_symlink(magazine, at);
    if (kind == "dangling") fs::create_symlink(nowhere, at);
    // Nobody reads this FIFO, so a plain open for writing would block and the test would hang
    // instead of failing.
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << at;
    }
    if (kind == "folder") fs::create_directory(at);
  }
  void ExpectUnchanged(const std::string& what) const {
    EXPECT_EQ(Text(victim), "the user's own words") << what;
    struct stat info {};
    ::lstat(victim.c_str(), &info);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << what;
    // Collected in a set because directory iteration has no fixed order; comparing whole sets
    // catches added files as well as removed ones.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(magazine)) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"FONT.DAT", "ISSUE009.MRZ", "MRZ.IDX"})) << what;
    EXPECT_EQ(Text(magazine / "FONT.DAT"), "another font") << what;
    EXPECT_EQ(Text(magazine / "MRZ.IDX"), "another index") << what;
    // Creating a file through the dangling link would bring this target into being.
    EXPECT_EQ(Kind(nowhere), "nothing") << what;
  }
};

struct DemoFolders {
  TempDir installed;
  TempDir home;  // the user's data home
  // Where the copy will stand. The constructor fills only the installed folder, so the first
  // Refresh has to make both levels of this path.
  fs::path copy = home.Path() / "marziplex" / "demo";
  DemoFolders() {
    installed.WriteFile("ISSUE001.MRZ", "one");
    installed.WriteFile("ISSUE002.MRZ", "two");
    installed.WriteFile("FONT.DAT", "font");
    installed.WriteFile("marziple.pcx", "title");
    installed.WriteFile("MRZ.IDX", "a build tree's index");
  }
  // The EXPECT prints the reason for a failure; the returned value lets the caller stop with its
  // own ASSERT.
  bool Refresh() {
    std::string error;
    bool done = host::RefreshDemoCopy(installed.Path(), home.Path(), error);
    EXPECT_TRUE(done) << error;
    return done;
  }
  std::string Read(const std::string& name) {
    std::vector<uint8_t> bytes = home.ReadFile("marziplex/demo/" + name);
    return std::string(bytes.begin(), bytes.end());
  }
  // The installed file, rewritten a minute later than anything in the copy.
  void Update(const std::string& name, const std::string& text) {
    installed.WriteFile(name, text);
    // Set after the write, which would otherwise reset the time. The minute keeps the file newer
    // even when the copy was written within the same clock tick.
    fs::last_write_time(installed.Path() / name,
                        fs::file_time_type::clock::now() + std::chrono::minutes(1));
  }
};

TEST(DemoCopy, FirstUseCopiesTheMagazinesFilesButNoIndex) {
  DemoFolders demo;
  ASSERT_TRUE(demo.Refresh());
  EXPECT_EQ(demo.Read("ISSUE001.MRZ"), "one");
  EXPECT_EQ(demo.Read("FONT.DAT"), "font");
  EXPECT_EQ(demo.Read("marziple.pcx"), "title");
  // The installed folder does hold an MRZ.IDX, so its absence here shows that the copy leaves it
  // out.
  EXPECT_FALSE(fs::exists(demo.copy / "MRZ.IDX"));
  EXPECT_TRUE(host::FolderHasIssues(demo.copy));
  EXPECT_EQ(host::DemoCopyIn(demo.home.Path()), demo.copy);
  // The installed file's time is kept, so that the next start finds nothing newer.
  EXPECT_EQ(fs::last_write_time(demo.copy / "FONT.DAT").time_since_epoch().count(),
            fs::last_write_time(demo.installed.Path() / "FONT.DAT").time_since_epoch().count());
}

TEST(DemoCopy, ANewerInstalledMagazineRefreshesTheCopyAndItsIndexWhenTheIssuesChanged) {
  struct Case {
    const char* changed;    // the installed file made newer ("" for none)
    const char* withdrawn;  // the installed issue removed ("" for none)
    bool indexKept;         // the copy's MRZ.IDX afterwards
  } cases[] = {
      {"", "", true},
      {"marziple.pcx", "", true},  // a picture: the catalogue still holds
      {"ISSUE002.MRZ", "", false},
      {"", "ISSUE002.MRZ", false},
  };
  for (const Case& c : cases) {
    DemoFolders demo;
    ASSERT_TRUE(demo.Refresh());
    // Written between the two refreshes, so that what becomes of both files is the work of the
    // second one alone.
    demo.home.WriteFile("marziplex/demo/MRZ.IDX", "the reader's index");
    demo.home.WriteFile("marziplex/demo/marziplex-shot.png", "a picture the reader took");
    if (*c.changed != 0) demo.Update(c.changed, "new");
    if (*c.withdrawn != 0) fs::remove(demo.installed.Path() / c.withdrawn);
    ASSERT_TRUE(demo.Refresh());
    // The index goes only when the set or content of issues changed: a new marziple.pcx keeps it,
    // while a newer or a withdrawn ISSUE002.MRZ drops it.
    EXPECT_EQ(fs::exists(demo.copy / "MRZ.IDX"), c.indexKept) << c.changed << c.withdrawn;
    if (*c.changed != 0) {
      EXPECT_EQ(demo.Read(c.changed), "new");
    }
    if (*c.withdrawn != 0) {
      EXPECT_FALSE(fs::exists(demo.copy / c.withdrawn));
    }
    EXPECT_EQ(demo.Read("ISSUE001.MRZ"), "one");
    // Not being in the installed folder is no reason for removal by itself: a withdrawn issue
    // goes, the reader's picture stays.
    EXPECT_TRUE(fs::exists(demo.copy / "marziplex-shot.png"));
  }
}

TEST(DemoCopy, TheUsersOwnChangesStayUntilTheInstalledFileIsNewer) {
  DemoFolders demo;
  ASSERT_TRUE(demo.Refresh());
  // This write is later than the installed font's time, which the copy had kept, so the next
  // refresh finds nothing newer and leaves the text alone, although it differs.
  demo.home.WriteFile("marziplex/demo/FONT.DAT", "the user's font");
  ASSERT_TRUE(demo.Refresh());
  EXPECT_EQ(demo.Read("FONT.DAT"), "the user's font");
  // Now the installed file is the newer one, and the user's version is overwritten.
  demo.Update("FONT.DAT", "font 2");
  ASSERT_TRUE(demo.Refresh());
  EXPECT_EQ(demo.Read("FONT.DAT"), "font 2");
}

TEST(DemoCopy, WhatIsPlantedInTheCopyIsReplacedOrRefusedNeverFollowed) {
  // The outcome for each name the copy makes, writes or (as older readers did) staged in:
  // "replaced" (a file of the installed magazine's stands there afterwards), "kept" (the name is
  // none of the copy's and stays as it was), "removed" (the index goes, the issues being new),
  // or the message that refuses the copy.
  struct Outcome {
    const char* link;  // a link, a link to the other magazine, a dangling link, a FIFO
    // An ordinary folder at the name: welcome at the two levels that must be folders, in the way
    // where a file belongs.
    const char* folder;
  };
  const char* notFolder = "is not a folder (a link or a file is in the way)";
  struct Case {
    const char* name;
    Outcome outcome;
  } cases[] = {
      {"marziplex", {notFolder, "usable"}},
      {"marziplex/demo", {notFolder, "usable"}},
      {"marziplex/demo/FONT.DAT", {"replaced", "FONT.DAT: is a folder, not a file"}},
      {"marziplex/demo/ISSUE001.MRZ", {"replaced", "ISSUE001.MRZ: is a folder, not a file"}},
      {"marziplex/demo/FONT.DAT.copying", {"kept", "kept"}},
      {"marziplex/demo/ISSUE001.MRZ.copying", {"kept", "kept"}},
      {"marziplex/demo/MRZ.IDX", {"removed", "MRZ.IDX: cannot remove"}},
  };
  for (const Case& c : cases) {
    // Seven names times five kinds make 35 rounds, each with fresh folders, so that nothing
    // planted in one round reaches the next.
    for (std::string kind : {"link", "magazine-link", "dangling", "fifo", "folder"}) {
      std::string what = std::string(c.name) + " as " + kind;
      DemoFolders demo;
      Outside outside;
      fs::path at = demo.home.Path() / c.name;
      // Only the parents are made, so the name itself is free for planting. For "marziplex" the
      // parent is the data home, which already exists.
      fs::create_directories(at.parent_path());
      outside.Plant(kind, at);
      std::string expected = kind == "folder" ? c.outcome.folder : c.outcome.link;
      std::string error;
      bool done = host::RefreshDemoCopy(demo.installed.Path(), demo.home.Path(), error);
      // Checked before the refusals branch off, because a refused copy must leave the outside
      // alone too.
      outside.ExpectUnchanged(what);
      // Whatever is not one of the four outcome words is the text of a refusal.
      bool refused = expected != "usable" && expected != "replaced" && expected != "kept" &&
                     expected != "removed";
      EXPECT_EQ(done, !refused) << what << ": " << error;
      if (refused) {
        EXPECT_NE(error.find(std::string(c.name) + ": "), std::string::npos)
            << what << ": " << error;
        EXPECT_NE(error.find(expected), std::string::npos) << what << ": " << error;
        // A refused copy promises no files, so its contents are not looked at.
        continue;
      }
      EXPECT_EQ(demo.Read("FONT.DAT"), "font") << what;
      EXPECT_EQ(demo.Read("ISSUE001.MRZ"), "one") << what;
      // Kind cannot tell the three sorts of link apart. For example, FONT.DAT as fifo is
      // "replaced" and ends as a file, while FONT.DAT.copying as fifo is "kept" and is still a
      // fifo.
      std::string planted = kind == "fifo" || kind == "folder" ? kind : "link";
      std::string after = expected == "replaced"  ? "file"
                          : expected == "removed" ? "nothing"
                          : expected == "kept"    ? planted
                                                  : "folder";
      EXPECT_EQ(Kind(at), after) << what;
    }
  }
}

TEST(DemoCopy, ACopyThatCannotBeMadeIsReported) {
  DemoFolders demo;
  fs::create_directory(demo.home.Path() / "marziplex");
  demo.home.WriteFile("marziplex/demo", "a file where the folder should be");
  std::string error;
  EXPECT_FALSE(host::RefreshDemoCopy(demo.installed.Path(), demo.home.Path(), error));
  EXPECT_NE(error.find(demo.copy.string()), std::string::npos) << error;
}

TEST(DemoCopy, TheDataHomeIsTakenAsTheUserSetItLinksIncluded) {
  DemoFolders demo;
  TempDir elsewhere;
  // Links are refused from marziplex downwards, but the data home above it is the user's choice,
  // so a link in its path is followed. Its last folder, new, does not exist yet and has to be
  // made.
  fs::create_symlink(elsewhere.Path(), demo.home.Path() / "data");
  std::string error;
  ASSERT_TRUE(
      host::RefreshDemoCopy(demo.installed.Path(), demo.home.Path() / "data" / "new", error))
      << error;
  EXPECT_EQ(Text(elsewhere.Path() / "new/marziplex/demo/FONT.DAT"), "font");
}

TEST(DemoCopy, TheCopyLivesInTheUsersDataFolder) {
  struct Case {
    const char* dataHome;  // nullptr: unset
    const char* home;
    fs::path expected;
  } cases[] = {
      {"/data", "/home/a", "/data"},
      {nullptr, "/home/a", "/home/a/.local/share"},
      {"relative", "/home/a", "/home/a/.local/share"},  // not absolute: ignored
      {nullptr, nullptr, ""},
  };
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied into strings because setenv and unsetenv may invalidate what getenv returned;
  // afterwards the two pointers only tell whether the variable was set.
  std::string data = savedData ? savedData : "", home = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    c.dataHome ? setenv("XDG_DATA_HOME", c.dataHome, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(host::UserDataHome(), c.expected);
  }
  // Put back for the tests that run later in this process, and unset again if it was unset, which
  // differs from empty. The loop uses EXPECT, so a failure still gets here.
  savedData ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(DemoCopy, TheInstalledMagazineIsFoundBesideTheProgramOrInTheBuildTree) {
  TempDir root;
  fs::create_directories(root.Path() / "usr/share/marziplex/demo");
  fs::create_directories(root.Path() / "build/demo");
  fs::create_directories(root.Path() / "usr/bin");  // the programs' own folders
  fs::create_directories(root.Path() / "build/src/host");
  root.WriteFile("usr/share/marziplex/demo/FONT.DAT", "font");
  root.WriteFile("build/demo/FONT.DAT", "font");
  // The program file itself is not made; its path is enough. The expected path is made canonical
  // because the temporary folder may itself be reached through a link.
  EXPECT_EQ(host::FindInstalledDemo(root.Path() / "usr/bin/marziplex"),
            fs::weakly_canonical(root.Path() / "usr/share/marziplex/demo"));
  EXPECT_EQ(host::FindInstalledDemo(root.Path() / "build/src/host/marziplex"),
            fs::weakly_canonical(root.Path() / "build/demo"));
}

}  // namespace
