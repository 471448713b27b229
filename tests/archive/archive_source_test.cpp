/*
 * Exercises reading a magazine straight out of archives, from packed copies of the demo to
 * hand-built zips that are damaged or hostile. ArchiveSource opens a path or a byte vector and
 * then offers a list of members with DOS names, a Read by member index and a list of problems for
 * what was left out. When nothing can be opened the source is null and an error text says why. The
 * last tests hand such members to the DOS file system and read a plain folder through the same
 * member interface.
 */
#include "platform/archive_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archive/rar_maker.h"
#include "archive/zip_maker.h"
#include "platform/dos.h"
#include "platform/magazine_source.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ZipMaker;
using testing_support::ZipMember;

fs::path Demo() { return testing_support::BuildDir() / "demo"; }

// Lists the demo's regular files that have a DOS name, since only those can become members.
// Sorted, because directory order is not fixed.
std::vector<std::string> DemoFiles() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Demo())) {
    if (entry.is_regular_file() && !platform::DosNameOf(entry.path().filename()).empty()) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The demo in a folder MAG of its own, packed by Debian's own tool for the kind.
struct Kind {
  std::string Name;
  std::string Tool;
  std::string Command;  // run in a folder holding mag/, making the archive named Name
};

// The zip, 7z and tar entries keep mag as a folder inside the archive, while the lha entries step
// into it first and store the files at the root, so both layouts are covered.
const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"stored.zip", "zip", "zip -q -0 -r stored.zip mag"},
      {"deflate.zip", "zip", "zip -q -9 -r deflate.zip mag"},
      {"demo.7z", "7z", "7z a -bd demo.7z mag >/dev/null"},
      {"demo.tar.gz", "tar", "tar czf demo.tar.gz mag"},
      {"demo.tar.bz2", "tar", "tar cjf demo.tar.bz2 mag"},
      {"demo.tar.xz", "tar", "tar cJf demo.tar.xz mag"},
      {"lh5.lzh", "lha", "cd mag && lha aq ../lh5.lzh *"},
      {"lh6.lha", "lha", "cd mag && lha aqo6 ../lh6.lha *"},
      {"lh7.lzh", "lha", "cd mag && lha aqo7 ../lh7.lzh *"},
  };
  return kinds;
}

// Fills the mag folder on the first call only; later kinds in the same work folder pack the same
// copies. Returns false if the packing command exits with anything but 0.
bool MakeDemoArchive(const fs::path& work, const Kind& kind) {
  if (!fs::exists(work / "mag")) {
    fs::create_directory(work / "mag");
    for (const std::string& name : DemoFiles()) fs::copy_file(Demo() / name, work / "mag" / name);
  }
  std::string command = "cd '" + work.string() + "' && " + kind.Command;
  return std::system(command.c_str()) == 0;
}

std::vector<uint8_t> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Expects SOURCE to hold the demo and nothing else: the counts must agree, and then each member is
// found among the loose files by DOS name, so neither archive order nor letter case matters. The
// ASSERT lines leave only this helper, not the test that called it.
void ExpectTheDemo(const platform::ArchiveSource& source, const std::string& kind) {
  std::vector<std::string> names = DemoFiles();
  ASSERT_EQ(source.Members().size(), names.size()) << kind;
  for (size_t i = 0; i < source.Members().size(); ++i) {
    const platform::Member& member = source.Members()[i];
    auto loose = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
      return platform::DosNameOf(name) == member.DosName;
    });
    ASSERT_TRUE(loose != names.end()) << kind << ": no loose file for " << member.DosName;
    std::vector<uint8_t> bytes;
    std::string problem;
    ASSERT_TRUE(source.Read(i, bytes, problem)) << kind << ": " << problem;
    EXPECT_EQ(bytes, ReadWhole(Demo() / *loose)) << kind << ": " << member.DosName;
    EXPECT_EQ(member.Size, bytes.size()) << kind;
  }
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(source.Problems().empty()) << kind << ": " << source.Problems().front();
}

TEST(ArchiveSource, EveryKindHoldsTheDemoByteForByte) {
  testing_support::TempDir work;
  for (const Kind& kind : Kinds()) {
    if (!HaveTool(kind.Tool)) {
      // A missing tool fails the test but does not stop it, so the remaining kinds are still
      // checked.
      ADD_FAILURE() << kind.Tool << " is missing (scripts/install-deps installs it)";
      continue;
    }
    ASSERT_TRUE(MakeDemoArchive(work.Path(), kind)) << kind.Command;
    std::string error;
    auto source = platform::ArchiveSource::Open(work.Path() / kind.Name, error);
    ASSERT_NE(source, nullptr) << kind.Name << ": " << error;
    ExpectTheDemo(*source, kind.Name);
  }
}

// No Debian package writes RAR: the demo goes into one of the tests' own making.
TEST(ArchiveSource, ARarHoldsTheDemoByteForByte) {
  testing_support::RarMaker rar;
  for (const std::string& name : DemoFiles()) {
    std::vector<uint8_t> bytes = ReadWhole(Demo() / name);
    rar.Add("mag/" + name, std::string(bytes.begin(), bytes.end()));
  }
  std::string error;
  auto source = platform::ArchiveSource::OpenBytes(rar.Bytes(), error);
  ASSERT_NE(source, nullptr) << error;
  ExpectTheDemo(*source, "demo.rar");
}

// Mag is one level down and extras/deep two, so issue 9 loses. The folder other is as shallow as
// Mag, and of the two the one added first is expected to win. The root is shallower still, but
// readme.txt is no issue.
TEST(ArchiveSource, TheMagazineIsTheShallowestFolderWithIssues) {
  ZipMaker zip;
  zip.Add({"readme.txt", "hello"});
  zip.Add({"extras/deep/ISSUE009.MRZ", "deep"});
  zip.Add({"Mag/issue001.mrz", "one"});
  zip.Add({"MAG/FONT.DAT", "font"});  // folders match without regard to case
  zip.Add({"other/ISSUE002.MRZ", "two"});
  // The stem long-name has nine characters, one over the DOS limit of eight, so the file is in the
  // right folder and still isn't listed.
  zip.Add({"./Mag/./long-name.txt", "not an 8.3 name"});
  std::string error;
  auto source = platform::ArchiveSource::OpenBytes(zip.Bytes(), error);
  ASSERT_NE(source, nullptr) << error;
  std::vector<std::string> names;
  for (const platform::Member& member : source->Members()) names.push_back(member.DosName);
  EXPECT_EQ(names, (std::vector<std::string>{"ISSUE001.MRZ", "FONT.DAT"}));
}

// Harmless parts are folded away: ./a/./b and a//b both end as a/b. Climbing above the root, a
// leading slash, a drive letter or a climb written with backslashes yields no usable path, even
// where a/../../x first goes down one level.
TEST(ArchiveSource, MemberNamesThatLeaveTheRootAreNotThere) {
  struct Case {
    std::string stored;
    std::string safe;
  };
  const Case cases[] = {
      {"ISSUE001.MRZ", "ISSUE001.MRZ"},
      {"./a/./b", "a/b"},
      {"a//b", "a/b"},
      {"../../x", ""},
      {"a/../../x", ""},
      {"/etc/passwd", ""},
      {"C:ISSUE001.MRZ", ""},
      {"c:/x", ""},
      {"a\\..\\x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SafeMemberPath(c.stored), c.safe) << c.stored;
}

// Each hostile archive keeps its good member and leaves the bad one out with a line that says
// why, or is refused whole with a message.
TEST(ArchiveSource, HostileArchivesEndAsDocumented) {
  struct Case {
    std::string what;
    ZipMember bad;
    // A piece of the problem text, searched for rather than compared whole, so the rest of the
    // wording may change.
    std::string line;
  };
  const Case cases[] = {
      {"a name climbing out", {"../../x", "evil"}, "leaves the archive"},
      {"an absolute name", {"/tmp/ISSUE002.MRZ", "evil"}, "leaves the archive"},
      {"a link", {"ISSUE002.MRZ", "/etc/passwd", 0xFFFFFFFF, false, true}, "not a regular file"},
      {"a 1 GB declared size",
       {"ISSUE002.MRZ", "tiny", 1u << 30},
       "larger than the reader's limit"},
      {"a password", {"ISSUE002.MRZ", "secret", 0xFFFFFFFF, true}, "password-protected"},
  };
  for (const Case& c : cases) {
    ZipMaker zip;
    zip.Add({"ISSUE001.MRZ", "good"});
    zip.Add(c.bad);
    std::string error;
    auto source = platform::ArchiveSource::OpenBytes(zip.Bytes(), error);
    ASSERT_NE(source, nullptr) << c.what << ": " << error;
    ASSERT_EQ(source->Members().size(), 1u) << c.what;
    EXPECT_EQ(source->Members()[0].DosName, "ISSUE001.MRZ") << c.what;
    ASSERT_EQ(source->Problems().size(), 1u) << c.what;
    EXPECT_NE(source->Problems()[0].find(c.line), std::string::npos) << source->Problems()[0];
  }
}

TEST(ArchiveSource, TooManyMembersRefuseTheArchiveWhole) {
  ZipMaker zip;
  // The bound is inclusive, so this adds one member more than the limit: with 10000, E0 to E10000
  // is 10001 names.
  for (size_t i = 0; i <= platform::ArchiveMemberLimit; ++i) {
    zip.Add({std::string("E").append(std::to_string(i)), ""});
  }
  std::string error;
  EXPECT_EQ(platform::ArchiveSource::OpenBytes(zip.Bytes(), error), nullptr);
  EXPECT_NE(error.find("more than 10000 members"), std::string::npos) << error;
}

TEST(ArchiveSource, ABombOrADamagedMemberIsNotThere) {
  // A member whose data runs past the size its headers give.
  ZipMaker longer;
  longer.Add({"ISSUE001.MRZ", std::string(1000, 'x'), 10});
  std::string error;
  auto source = platform::ArchiveSource::OpenBytes(longer.Bytes(), error);
  ASSERT_NE(source, nullptr) << error;
  std::vector<uint8_t> bytes;
  std::string problem;
  // Either answer is accepted: the member is left out when listing, or it is listed and Read
  // fails, gives a reason and leaves no partial bytes.
  if (!source->Members().empty()) {
    EXPECT_FALSE(source->Read(0, bytes, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_TRUE(bytes.empty());
  }
  // 100 MB of zeros deflates to about 100 KB: a thousand times its packed size.
  testing_support::TempDir work;
  std::string command = "cd '" + work.Path().string() +
                        "' && head -c 100000000 /dev/zero > ISSUE001.MRZ && zip -q bomb.zip "
                        "ISSUE001.MRZ && rm ISSUE001.MRZ";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto bomb = platform::ArchiveSource::Open(work.Path() / "bomb.zip", error);
  ASSERT_NE(bomb, nullptr) << error;
  // The archive itself opens; its only member is dropped at listing, before anyone asks to read
  // it.
  EXPECT_TRUE(bomb->Members().empty());
  ASSERT_EQ(bomb->Problems().size(), 1u);
  EXPECT_NE(bomb->Problems()[0].find("100 times its packed size"), std::string::npos);
}

// A compressed tar is unpacked to be listed: a bomb in one stops the listing where it starts,
// instead of being unpacked whole.
TEST(ArchiveSource, ABombInACompressedTarStopsTheListing) {
  testing_support::TempDir work;
  // truncate makes 100 MB of zeros without writing them out. Naming ISSUE001.MRZ first puts it
  // ahead of the bomb in the tar, so it is already listed when the listing stops.
  std::string command = "cd '" + work.Path().string() +
                        "' && mkdir mag && echo one > mag/ISSUE001.MRZ && truncate -s 100M "
                        "mag/ISSUE002.MRZ && tar czf bomb.tgz mag/ISSUE001.MRZ mag/ISSUE002.MRZ";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string error;
  auto source = platform::ArchiveSource::Open(work.Path() / "bomb.tgz", error);
  ASSERT_NE(source, nullptr) << error;
  ASSERT_EQ(source->Members().size(), 1u);
  EXPECT_EQ(source->Members()[0].DosName, "ISSUE001.MRZ");
  ASSERT_EQ(source->Problems().size(), 1u);
  EXPECT_NE(source->Problems()[0].find("times its size; the rest left out"), std::string::npos)
      << source->Problems()[0];
}

TEST(ArchiveSource, CutsAnywhereNeverCrash) {
  // A central directory cut short, and every other cut of a small archive: a clear error, or
  // members that read whole or not at all.
  ZipMaker zip;
  zip.Add({"ISSUE001.MRZ", "first issue"});
  zip.Add({"FONT.DAT", "font"});
  std::vector<uint8_t> whole = zip.Bytes();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::string error;
    auto source = platform::ArchiveSource::OpenBytes(
        {whole.begin(), whole.begin() + std::ptrdiff_t(cut)}, error);
    if (!source) {
      EXPECT_FALSE(error.empty()) << cut;
      continue;
    }
    for (size_t i = 0; i < source->Members().size(); ++i) {
      std::vector<uint8_t> bytes;
      std::string problem;
      if (source->Read(i, bytes, problem)) {
        EXPECT_EQ(bytes.size(), source->Members()[i].Size) << cut;
      } else {
        EXPECT_FALSE(problem.empty()) << cut;
      }
    }
  }
}

TEST(ArchiveSource, AFolderOfArchivesIsOneMagazineWithTheNewestFont) {
  testing_support::TempDir folder;
  auto write = [&](const std::string& name, const std::vector<ZipMember>& members) {
    ZipMaker zip;
    for (const ZipMember& member : members) zip.Add(member);
    folder.WriteFile(name, zip.Bytes());
  };
  write("ISSUE005.ZIP", {{"mag5/ISSUE005.MRZ", "five"}, {"mag5/FONT.DAT", "old font"}});
  // Issues 5 and 6 both bring a FONT.DAT and issue 7 brings none, so the newest font is the one
  // from issue 6.
  write("issue006.zip", {{"ISSUE006.MRZ", "six"}, {"FONT.DAT", "new font"}});
  write("ISSUE007.ZIP", {{"ISSUE007.MRZ", "seven"}});
  folder.WriteFile("notes.txt", "not an archive");
  // An archive reached through a link that leaves the folder is not there.
  testing_support::TempDir outside;
  ZipMaker other;
  other.Add({"ISSUE009.MRZ", "the user's"});
  outside.WriteFile("ISSUE009.ZIP", other.Bytes());
  fs::create_symlink(outside.Path() / "ISSUE009.ZIP", folder.Path() / "ISSUE009.ZIP");
  ASSERT_TRUE(platform::IsFolderOfArchives(folder.Path()));
  std::string error;
  auto source = platform::ArchiveSource::Open(folder.Path(), error);
  ASSERT_NE(source, nullptr) << error;
  std::vector<std::string> names;
  for (const platform::Member& member : source->Members()) names.push_back(member.DosName);
  // FONT.DAT appears once although two archives hold it, and issue 9 behind the link is absent.
  EXPECT_EQ(names,
            (std::vector<std::string>{"ISSUE005.MRZ", "FONT.DAT", "ISSUE006.MRZ", "ISSUE007.MRZ"}));
  std::vector<uint8_t> font;
  std::string problem;
  // Index 1 is FONT.DAT in the list above: its place comes from issue 5, its bytes from issue 6.
  ASSERT_TRUE(source->Read(1, font, problem)) << problem;
  EXPECT_EQ(std::string(font.begin(), font.end()), "new font");
  // The digest names the folder's archives: another time on one of them is another source.
  std::string before = source->Digest();
  // Only the time changes, not the bytes. A full day back differs from the time of the write just
  // made, however coarse the file system's clock.
  fs::last_write_time(folder.Path() / "ISSUE007.ZIP",
                      fs::file_time_type::clock::now() - std::chrono::hours(24));
  EXPECT_NE(platform::ArchiveSource::Open(folder.Path(), error)->Digest(), before);
}

// The DOS file system shows the members beside its folder's own files, read only; a file of
// the folder (the index it wrote) hides a member of the same name.
TEST(ArchiveSource, TheDosFileSystemShowsMembersReadOnly) {
  ZipMaker zip;
  zip.Add({"ISSUE001.MRZ", "one"});
  zip.Add({"MRZ.IDX", "stale index"});
  std::string error;
  std::shared_ptr<const platform::MemberSource> members =
      platform::ArchiveSource::OpenBytes(zip.Bytes(), error);
  ASSERT_NE(members, nullptr) << error;
  testing_support::TempDir state;
  platform::Dos dos(state.Path(), members);

  platform::DosSearch search;
  ASSERT_EQ(dos.FindFirst("issue*.mrz", platform::DosAttr::AnyFile, search), 0);
  EXPECT_EQ(search.Found.Name, "ISSUE001.MRZ");
  EXPECT_EQ(search.Found.Size, 3u);
  EXPECT_NE(search.Found.Attr & platform::DosAttr::ReadOnly, 0);
  EXPECT_EQ(dos.FindFirst("issue001.mrz", platform::DosAttr::AnyFile, search), 0);

  uint16_t handle = 0;
  ASSERT_EQ(dos.Open("issue001.mrz", handle), 0);
  char text[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(dos.Seek(handle, 1), 0);
  ASSERT_EQ(dos.Read(handle, text, sizeof text, got), 0);
  // The seek skips the first letter of "one", so two bytes come back although eight were asked
  // for; the length is taken from got.
  EXPECT_EQ(std::string(text, got), "ne");
  uint32_t written = 0;
  // The handle belongs to a member, so writing is refused with a DOS error code even though Open
  // succeeded.
  EXPECT_EQ(dos.Write(handle, "x", 1, written), platform::DosError::AccessDenied);
  EXPECT_EQ(dos.Close(handle), 0);

  // Creating a file with a member's name is allowed: it makes a new file in the state folder, and
  // Open then finds that one instead of the stale index.
  ASSERT_EQ(dos.Create("MRZ.IDX", handle), 0);
  ASSERT_EQ(dos.Write(handle, "fresh", 5, written), 0);
  ASSERT_EQ(dos.Close(handle), 0);
  ASSERT_EQ(dos.Open("MRZ.IDX", handle), 0);
  ASSERT_EQ(dos.Read(handle, text, sizeof text, got), 0);
  EXPECT_EQ(std::string(text, got), "fresh");
  EXPECT_EQ(dos.Close(handle), 0);
  EXPECT_EQ(state.ReadFile("MRZ.IDX").size(), 5u);
}

// A folder the user cannot write is read through the same members, so that its index can go to
// the state folder: its own regular files only, as the DOS file system would show them.
TEST(ArchiveSource, AReadOnlyFoldersFilesAreMembersAsTheDosShowsThem) {
  testing_support::TempDir folder;
  testing_support::TempDir outside;
  folder.WriteFile("issue001.mrz", "one");
  folder.WriteFile("long-name.txt", "not 8.3");
  outside.WriteFile("SECRET.TXT", "the user's");
  fs::create_symlink(outside.Path() / "SECRET.TXT", folder.Path() / "ISSUE002.MRZ");
  // Opening a FIFO for reading would normally wait for a writer, so it has to be passed over by
  // its type, not by trying to read it.
  ASSERT_EQ(::mkfifo((folder.Path() / "ISSUE003.MRZ").c_str(), 0600), 0);
  std::string digest;
  std::unique_ptr<platform::MemberSource> members =
      platform::OpenFolderMembers(folder.Path(), digest);
  // Of the four entries only the plain file stays: the long name, the link and the FIFO are left
  // out.
  ASSERT_EQ(members->Members().size(), 1u);
  EXPECT_EQ(members->Members()[0].DosName, "ISSUE001.MRZ");
  std::vector<uint8_t> bytes;
  std::string problem;
  ASSERT_TRUE(members->Read(0, bytes, problem)) << problem;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "one");
  // A file swapped for a link after the listing is not followed.
  fs::remove(folder.Path() / "issue001.mrz");
  fs::create_symlink(outside.Path() / "SECRET.TXT", folder.Path() / "issue001.mrz");
  // The buffer still holds "one" from the Read above, so this also shows that a failed Read
  // empties it.
  EXPECT_FALSE(members->Read(0, bytes, problem));
  EXPECT_TRUE(bytes.empty());
  std::string again;
  // The folder now has no regular file with a DOS name, so the digest of its listing must differ
  // from the first one.
  platform::OpenFolderMembers(folder.Path(), again);
  EXPECT_NE(again, digest);
}

}  // namespace
