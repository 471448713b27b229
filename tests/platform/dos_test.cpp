#include "platform/dos.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_machine.h"

namespace {

using platform::Dos;
using platform::DosSearch;

std::vector<std::string> Search(Dos& dos, const std::string& pattern, uint8_t mask) {
  std::vector<std::string> names;
  DosSearch search;
  for (int found = dos.FindFirst(pattern, mask, search); found == 0; found = dos.FindNext(search)) {
    names.push_back(search.Found.Name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DosNames, WildcardsMatchNameAndExtensionFields) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"ISSUE*.MRZ", "ISSUE001.MRZ", true},
      {"ISSUE*.MRZ", "issue1.mrz", true},
      {"ISSUE*.MRZ", "ISSUE.MRZ", true},
      {"ISSUE*.MRZ", "ISSUE001.MR", false},
      {"ISSUE*.MRZ", "XISSUE.MRZ", false},
      {"*.*", "FONT.DAT", true},
      {"FONT.DAT", "font.dat", true},
      {"FONT.DAT", "FONT.DA", false},
      {"?.PCX", "A.PCX", true},
      {"?.PCX", "AB.PCX", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
  EXPECT_EQ(platform::DosNameOf("marziple.pcx"), "MARZIPLE.PCX");
  EXPECT_EQ(platform::DosNameOf("README.md"), "README.MD");
  EXPECT_EQ(platform::DosNameOf("toolongname.txt"), "");
  EXPECT_EQ(platform::DosNameOf("a.tar.gz"), "");
  EXPECT_EQ(platform::DosNameOf("with space"), "");
}

TEST(DosFileSystem, NamesAreFoundWhateverTheirCaseOnDisk) {
  testing_support::TempDir dir;
  dir.WriteFile("Marziple.Pcx", "picture");
  dir.WriteFile("credits.pcx", "credits");
  Dos dos(dir.Path());
  for (const char* name : {"marziple.pcx", "MARZIPLE.PCX", "CREDITS.PCX", "Credits.pcx"}) {
    uint16_t handle = 0;
    ASSERT_EQ(dos.Open(name, handle), 0) << name;
    EXPECT_EQ(dos.Close(handle), 0);
  }
  EXPECT_EQ(Search(dos, "*.PCX", 0x3F), (std::vector<std::string>{"CREDITS.PCX", "MARZIPLE.PCX"}));
  uint16_t handle = 0;
  EXPECT_EQ(dos.Open("nothing.dat", handle), platform::DosError::FileNotFound);
  EXPECT_EQ(dos.Open("sub\\nothing.dat", handle), platform::DosError::PathNotFound);
  EXPECT_EQ(dos.Open("..\\escape.dat", handle), platform::DosError::PathNotFound);
}

TEST(DosFileSystem, DirectoriesMatchOnlyWhenTheMaskAsksForThem) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "ISSUE005.MRZ");
  dir.WriteFile("ISSUE006.MRZ", "x");
  dir.WriteFile("a-long-file-name.MRZ", "invisible to DOS");
  Dos dos(dir.Path());
  EXPECT_EQ(Search(dos, "ISSUE*.MRZ", 0x3F),
            (std::vector<std::string>{"ISSUE005.MRZ", "ISSUE006.MRZ"}));
  EXPECT_EQ(Search(dos, "ISSUE*.MRZ", 0x00), (std::vector<std::string>{"ISSUE006.MRZ"}));
  EXPECT_EQ(Search(dos, "*.MRZ", 0x3F).size(), 2u);
}

TEST(DosFileSystem, CreateReadWriteSeekAndReplace) {
  testing_support::TempDir dir;
  Dos dos(dir.Path());
  uint16_t handle = 0;
  ASSERT_EQ(dos.Create("NEW.DAT", handle), 0);
  uint32_t written = 0;
  ASSERT_EQ(dos.Write(handle, "hello", 5, written), 0);
  EXPECT_EQ(written, 5u);
  uint32_t size = 0;
  EXPECT_EQ(dos.Size(handle, size), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(dos.Close(handle), 0);

  ASSERT_EQ(dos.Open("new.dat", handle), 0);
  ASSERT_EQ(dos.Seek(handle, 3), 0);
  char buffer[8] = {};
  uint32_t got = 0;
  EXPECT_EQ(dos.Read(handle, buffer, 8, got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  dos.Close(handle);
  EXPECT_EQ(dos.Close(handle), platform::DosError::InvalidHandle);

  dir.WriteFile("old.dat", "old");
  EXPECT_EQ(dos.Replace("NEW.DAT", "OLD.DAT"), 0);
  EXPECT_EQ(dir.ReadFile("old.dat").size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "NEW.DAT"));
}

}  // namespace
