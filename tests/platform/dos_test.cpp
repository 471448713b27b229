/*
 * Exercises the DOS file layer against real temporary folders: name matching, handles, searches,
 * replacing, and what links and special files may reach. The tests go in through DOS names and
 * check the outcome both through the layer and directly on disk. Calls return 0 on success and a
 * DOS error code otherwise. The folders hold symbolic links, FIFOs and names differing only in
 * case, so the tests need a POSIX system with a case-sensitive file system.
 */
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/test_machine.h"

namespace {

using platform::Dos;
using platform::DosSearch;

// Collects the names from one FindFirst and FindNext run, with search carrying the position
// between calls. Any nonzero result ends the loop, so a failed search and an empty one both give
// an empty list. Sorting makes the result independent of the order found.
std::vector<std::string> Search(Dos& dos, const std::string& pattern, uint8_t mask) {
  std::vector<std::string> names;
  DosSearch search;
  for (int found = dos.FindFirst(pattern, mask, search); found == 0; found = dos.FindNext(search)) {
    names.push_back(search.Found.Name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A star may stand for no characters at all, as in ISSUE.MRZ, while a question mark does not cover
// two, as in AB.PCX. Letter case is ignored on both sides.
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
  // An empty result marks a name with no DOS form: eleven characters before the dot, two dots, or
  // a space.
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
  // Searches report names in capitals, whatever the spelling on disk.
  EXPECT_EQ(Search(dos, "*.PCX", 0x3F), (std::vector<std::string>{"CREDITS.PCX", "MARZIPLE.PCX"}));
  uint16_t handle = 0;
  // A missing file and a missing folder on the way to it give different errors, and climbing out
  // with ".." counts as a bad path.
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
  // The directory attribute is bit 0x10, which 0x3F contains and 0x00 does not.
  EXPECT_EQ(Search(dos, "ISSUE*.MRZ", 0x3F),
            (std::vector<std::string>{"ISSUE005.MRZ", "ISSUE006.MRZ"}));
  EXPECT_EQ(Search(dos, "ISSUE*.MRZ", 0x00), (std::vector<std::string>{"ISSUE006.MRZ"}));
  // Three entries on disk end in .MRZ, but the long name does not fit 8.3 and is left out.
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
  // From offset 3 of 5 bytes a read of 8 gets the 2 that remain; a short read still returns 0.
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  dos.Close(handle);
  EXPECT_EQ(dos.Close(handle), platform::DosError::InvalidHandle);

  dir.WriteFile("old.dat", "old");
  EXPECT_EQ(dos.Replace("NEW.DAT", "OLD.DAT"), 0);
  // Five bytes are "hello" where "old" had three, and the file is reached under its lower-case
  // name, so the replacement matched the existing entry despite the capitals.
  EXPECT_EQ(dir.ReadFile("old.dat").size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "NEW.DAT"));
}

// A magazine folder with an outside world beside it: what the program may see and open.
struct HostileFolder {
  HostileFolder() {
    std::filesystem::create_directory(outside.Path() / "dir");
    outside.WriteFile("secret.txt", "the user's own file");
    outside.WriteFile("dir/FILE.DAT", "outside");
    dir.WriteFile("REAL.DAT", "inside!");
    std::filesystem::create_directory(dir.Path() / "SUB");
    dir.WriteFile("SUB/DEEP.DAT", "deep");
  }
  // The target is stored as given, so a relative one such as "REAL.DAT" is resolved from the
  // folder holding the link.
  void Link(const std::string& name, const std::filesystem::path& target) const {
    std::filesystem::create_symlink(target, dir.Path() / name);
  }
  // Read straight from disk, not through Dos, to show whether the outside file was changed.
  std::string Secret() const {
    auto bytes = outside.ReadFile("secret.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  testing_support::TempDir outside;
  testing_support::TempDir dir;
};

TEST(DosFileSystem, OnlyFilesAndFoldersReachedFromInsideAreSeenAndOpened) {
  HostileFolder folder;
  const auto& out = folder.outside.Path();
  folder.Link("LINKIN.DAT", "REAL.DAT");
  folder.Link("LINKSUB", "SUB");
  folder.Link("ABSIN.DAT", folder.dir.Path() / "REAL.DAT");
  folder.Link("LINKOUT.DAT", out / "secret.txt");
  // Climbs out by a relative path, which leads to the outside file when both temporary folders
  // share a parent.
  folder.Link("UPOUT.DAT", "../" + out.filename().string() + "/secret.txt");
  folder.Link("OUTDIR", out / "dir");
  folder.Link("DANGLING.DAT", "nothing-here");
  folder.Link("NULL.DAT", "/dev/null");
  folder.Link("ZERO.DAT", "/dev/zero");
  // Opening a FIFO for reading normally waits for a writer, so a hang in this test points to an
  // open made on it.
  ASSERT_EQ(::mkfifo((folder.dir.Path() / "FIFO.DAT").c_str(), 0644), 0);
  // The codes are DOS's own: 2 for file not found, 3 for path not found, 5 for access denied. A
  // link that leads out gives 2 when it is the file itself and 3 when it is a folder on the way,
  // as in OUTDIR\FILE.DAT.
  struct Case {
    const char* name;
    int open;  // the DOS result of opening it
    const char* content;
  } cases[] = {
      {"REAL.DAT", 0, "inside!"},
      {"LINKIN.DAT", 0, "inside!"},
      {"ABSIN.DAT", 0, "inside!"},
      {"LINKSUB\\DEEP.DAT", 0, "deep"},
      {"SUB", 5, ""},
      {"LINKOUT.DAT", 2, ""},
      {"UPOUT.DAT", 2, ""},
      {"OUTDIR\\FILE.DAT", 3, ""},
      {"DANGLING.DAT", 2, ""},
      {"NULL.DAT", 2, ""},
      {"ZERO.DAT", 2, ""},
      {"FIFO.DAT", 2, ""},
  };
  Dos dos(folder.dir.Path());
  for (const Case& c : cases) {
    uint16_t handle = 0;
    ASSERT_EQ(dos.Open(c.name, handle), c.open) << c.name;
    if (c.open != 0) continue;
    char buffer[16] = {};
    uint32_t got = 0;
    EXPECT_EQ(dos.Read(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), c.content) << c.name;
    dos.Close(handle);
  }
  // Names that open with 2 or 3 are missing from the listing too, so a search does not reveal
  // them.
  EXPECT_EQ(Search(dos, "*.*", 0x3F),
            (std::vector<std::string>{"ABSIN.DAT", "LINKIN.DAT", "LINKSUB", "REAL.DAT", "SUB"}));
  DosSearch search;
  ASSERT_EQ(dos.FindFirst("LINKIN.DAT", 0x3F, search), 0);
  // Seven is the length of "inside!", the target's content; the link's own text, "REAL.DAT", has
  // eight characters.
  EXPECT_EQ(search.Found.Size, 7u);
  std::filesystem::path path;
  EXPECT_EQ(dos.Resolve("LINKOUT.DAT", path, true), platform::DosError::FileNotFound);
  EXPECT_EQ(folder.Secret(), "the user's own file");
}

// Any error code will do for the refused names. Even LINKIN.DAT, whose target lies inside, must be
// refused.
TEST(DosFileSystem, CreatingNeverWritesThroughALinkOrIntoAnythingButAFile) {
  HostileFolder folder;
  folder.Link("LINKOUT.DAT", folder.outside.Path() / "secret.txt");
  folder.Link("LINKIN.DAT", "REAL.DAT");
  folder.Link("NEWOUT.DAT", folder.outside.Path() / "created.txt");
  ASSERT_EQ(::mkfifo((folder.dir.Path() / "FIFO.DAT").c_str(), 0644), 0);
  Dos dos(folder.dir.Path());
  for (const char* name : {"LINKOUT.DAT", "linkout.dat", "LINKIN.DAT", "NEWOUT.DAT", "FIFO.DAT",
                           "SUB", "..\\ESCAPE.DAT"}) {
    uint16_t handle = 0;
    EXPECT_NE(dos.Create(name, handle), 0) << name;
  }
  EXPECT_EQ(folder.Secret(), "the user's own file");
  // A create that followed NEWOUT.DAT would have made this file, as the link's target did not
  // exist before.
  EXPECT_FALSE(std::filesystem::exists(folder.outside.Path() / "created.txt"));
  // Still seven bytes, so the refused create on LINKIN.DAT did not empty the file behind it.
  EXPECT_EQ(folder.dir.ReadFile("REAL.DAT").size(), 7u);

  // Replacing renames over the link itself, never touching what it points to.
  uint16_t handle = 0;
  std::string temporary;
  ASSERT_EQ(dos.CreateUnique("MRZ", temporary, handle), 0);
  uint32_t written = 0;
  ASSERT_EQ(dos.Write(handle, "new", 3, written), 0);
  ASSERT_EQ(dos.Close(handle), 0);
  EXPECT_EQ(dos.Replace(temporary, "LINKOUT.DAT"), 0);
  // This looks at the entry itself without following it, so it tells a regular file from a link to
  // one.
  EXPECT_FALSE(std::filesystem::is_symlink(folder.dir.Path() / "LINKOUT.DAT"));
  EXPECT_EQ(folder.dir.ReadFile("LINKOUT.DAT").size(), 3u);
  EXPECT_EQ(folder.Secret(), "the user's own file");
}

TEST(DosFileSystem, UniqueFilesAreNewEveryTimeAndKeepToDosNames) {
  testing_support::TempDir dir;
  Dos dos(dir.Path());
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    uint16_t handle = 0;
    std::string name;
    ASSERT_EQ(dos.CreateUnique("MRZ", name, handle), 0);
    EXPECT_EQ(dos.Close(handle), 0);
    // Three characters of prefix, five that vary and ".TMP" make twelve, the longest an 8.3 name
    // can be.
    EXPECT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.substr(0, 3), "MRZ");
    EXPECT_EQ(name.substr(8), ".TMP");
    EXPECT_EQ(platform::DosNameOf(name), name);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // Sorting puts equal names side by side, and adjacent_find returns the end when there are none.
  // The distance then equals the full count; a repeated name makes it smaller.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()) - names.begin(),
            names.end() - names.begin())
      << "a name made twice among " << testing::PrintToString(names);
  EXPECT_EQ(Search(dos, "MRZ*.TMP", 0x3F), names);
}

TEST(DosFileSystem, AFolderReadOnceStillShowsEveryChange) {
  testing_support::TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", "one");
  dir.WriteFile("issue002.mrz", "two");
  dir.WriteFile("Issue002.Mrz", "shadowed");
  // A folder last changed long ago, so that its listing is kept between searches.
  timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  // Sets the folder's own times back. It has to run again after each change to the folder's
  // entries, since adding or removing one brings the modification time up to date.
  auto age = [&] { ASSERT_EQ(::utimensat(AT_FDCWD, dir.Path().c_str(), past, 0), 0); };
  age();
  Dos dos(dir.Path());
  EXPECT_EQ(Search(dos, "ISSUE*.MRZ", 0x3F),
            (std::vector<std::string>{"ISSUE001.MRZ", "ISSUE002.MRZ"}));
  DosSearch search;
  ASSERT_EQ(dos.FindFirst("ISSUE002.MRZ", 0x3F, search), 0);
  EXPECT_EQ(search.Found.Size, 8u);  // "Issue002.Mrz" comes first in byte order
  dir.WriteFile("ISSUE003.MRZ", "three");
  EXPECT_EQ(Search(dos, "ISSUE*.MRZ", 0x3F).size(), 3u);
  age();
  std::filesystem::remove(dir.Path() / "ISSUE001.MRZ");
  // A first search that matches nothing reports no more files, unlike Open, which reports file not
  // found.
  EXPECT_EQ(dos.FindFirst("ISSUE001.MRZ", 0x3F, search), platform::DosError::NoMoreFiles);
  age();
  // Rewriting an existing file in place does not touch the folder's modification time, so the
  // folder looks unchanged although the size went from 5 to 15.
  dir.WriteFile("ISSUE003.MRZ", "grown to eleven");
  ASSERT_EQ(dos.FindFirst("issue003.mrz", 0x3F, search), 0);
  EXPECT_EQ(search.Found.Size, 15u);  // sizes are never taken from an old listing
}

}  // namespace
