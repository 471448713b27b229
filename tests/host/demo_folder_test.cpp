// marziplex --demo: the user's copy of the installed demo magazine, made, kept and refreshed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/demo_folder.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct DemoFolders {
  TempDir installed;
  TempDir home;
  fs::path copy = home.Path() / "demo";
  DemoFolders() {
    installed.WriteFile("ISSUE001.MRZ", "one");
    installed.WriteFile("ISSUE002.MRZ", "two");
    installed.WriteFile("FONT.DAT", "font");
    installed.WriteFile("marziple.pcx", "title");
    installed.WriteFile("MRZ.IDX", "a build tree's index");
  }
  bool Refresh() {
    std::string error;
    bool done = host::RefreshDemoCopy(installed.Path(), copy, error);
    EXPECT_TRUE(done) << error;
    return done;
  }
  std::string Read(const std::string& name) {
    std::vector<uint8_t> bytes = home.ReadFile("demo/" + name);
    return std::string(bytes.begin(), bytes.end());
  }
  // The installed file, rewritten a minute later than anything in the copy.
  void Update(const std::string& name, const std::string& text) {
    installed.WriteFile(name, text);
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
  EXPECT_FALSE(fs::exists(demo.copy / "MRZ.IDX"));
  EXPECT_TRUE(host::FolderHasIssues(demo.copy));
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
    demo.home.WriteFile("demo/MRZ.IDX", "the reader's index");
    demo.home.WriteFile("demo/marziplex-shot.png", "a picture the reader took");
    if (*c.changed != 0) demo.Update(c.changed, "new");
    if (*c.withdrawn != 0) fs::remove(demo.installed.Path() / c.withdrawn);
    ASSERT_TRUE(demo.Refresh());
    EXPECT_EQ(fs::exists(demo.copy / "MRZ.IDX"), c.indexKept) << c.changed << c.withdrawn;
    if (*c.changed != 0) {
      EXPECT_EQ(demo.Read(c.changed), "new");
    }
    if (*c.withdrawn != 0) {
      EXPECT_FALSE(fs::exists(demo.copy / c.withdrawn));
    }
    EXPECT_EQ(demo.Read("ISSUE001.MRZ"), "one");
    EXPECT_TRUE(fs::exists(demo.copy / "marziplex-shot.png"));
  }
}

TEST(DemoCopy, TheUsersOwnChangesStayUntilTheInstalledFileIsNewer) {
  DemoFolders demo;
  ASSERT_TRUE(demo.Refresh());
  demo.home.WriteFile("demo/FONT.DAT", "the user's font");
  ASSERT_TRUE(demo.Refresh());
  EXPECT_EQ(demo.Read("FONT.DAT"), "the user's font");
  demo.Update("FONT.DAT", "font 2");
  ASSERT_TRUE(demo.Refresh());
  EXPECT_EQ(demo.Read("FONT.DAT"), "font 2");
}

TEST(DemoCopy, ACopyThatCannotBeMadeIsReported) {
  DemoFolders demo;
  demo.home.WriteFile("demo", "a file where the folder should be");
  std::string error;
  EXPECT_FALSE(host::RefreshDemoCopy(demo.installed.Path(), demo.copy, error));
  EXPECT_NE(error.find(demo.copy.string()), std::string::npos) << error;
}

TEST(DemoCopy, TheCopyLivesInTheUsersDataFolder) {
  struct Case {
    const char* dataHome;  // nullptr: unset
    const char* home;
    fs::path expected;
  } cases[] = {
      {"/data", "/home/a", "/data/marziplex/demo"},
      {nullptr, "/home/a", "/home/a/.local/share/marziplex/demo"},
      {"relative", "/home/a", "/home/a/.local/share/marziplex/demo"},  // not absolute: ignored
      {nullptr, nullptr, ""},
  };
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  std::string data = savedData ? savedData : "", home = savedHome ? savedHome : "";
  for (const Case& c : cases) {
    c.dataHome ? setenv("XDG_DATA_HOME", c.dataHome, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(host::UserDemoFolder(), c.expected);
  }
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
  EXPECT_EQ(host::FindInstalledDemo(root.Path() / "usr/bin/marziplex"),
            fs::weakly_canonical(root.Path() / "usr/share/marziplex/demo"));
  EXPECT_EQ(host::FindInstalledDemo(root.Path() / "build/src/host/marziplex"),
            fs::weakly_canonical(root.Path() / "build/demo"));
}

}  // namespace
