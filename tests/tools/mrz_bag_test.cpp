// The fixity and provenance of the toolkit's output folders: SHA-256 itself, the manifest and
// bag info beside an export, the source digests in the JSON lines, and --clean on a changed
// issue.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/test_machine.h"
#include "tools/mrz/common/sha256.h"
#include "tools/mrz/export/export_bag.h"
#include "tools/mrz/issue/issue_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BuildDir;
using testing_support::Command;
using testing_support::FileText;
using testing_support::RunCommand;
using testing_support::TempDir;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Sha256, KnownDigestsInAnyPieces) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // The third message is 56 bytes long: with SHA-256's one padding byte and 8 length bytes that
  // makes 65, so the padding spills into a second 64-byte block.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mrz::Sha256Hex(Bytes(c.message)), c.digest) << c.message.size();
    // Pieces of 1, 63 and 65 bytes cross the blocks at every place.
    mrz::Sha256 pieces;
    std::vector<uint8_t> bytes = Bytes(c.message);
    size_t at = 0;
    // One round of steps is 1 + 63 + 65 = 129 bytes, two blocks and one byte, so each round starts
    // one place further into a block. The million-byte message has enough rounds to start at all
    // 64 places. The empty message never enters the loop and checks the digest with nothing added.
    for (size_t step = 1; at < bytes.size(); step = step == 1 ? 63 : step == 63 ? 65 : 1) {
      // The last piece is cut to what is left, so the span never runs past the message.
      size_t take = std::min(step, bytes.size() - at);
      pieces.Add(std::span<const uint8_t>(bytes.data() + at, take));
      at += take;
    }
    EXPECT_EQ(pieces.Hex(), c.digest) << c.message.size();
  }
}

// Issues made here differ only in their article's title, so a change in what is exported comes
// from the title.
std::vector<uint8_t> IssueWithArticle(const char* title) {
  mrz::IssueContent content;
  content.MenuLeft = 40;
  content.MenuTop = 150;
  // Copies the characters without the closing zero byte.
  auto text = [](const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); };
  content.Menus.push_back(
      {mrz::MenuItem{false, text("Read"), 1, 0}, mrz::MenuItem{false, text("Back"), 255, 255}});
  content.Articles.push_back({text(title), text("Some text.\r")});
  return mrz::IssueFileBytes(content);
}

// Every file of the folder below it, but the bag's own two.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    // Relative and with forward slashes, to compare with the paths in the manifest. Since the
    // whole relative path is compared, only the two bag files at the top of the folder are left
    // out, not a file of the same name deeper down.
    std::string name = item.path().lexically_relative(folder).generic_string();
    if (item.is_regular_file() && name != mrz::BagManifestName && name != mrz::BagInfoName) {
      files.insert(name);
    }
  }
  return files;
}

TEST(Bag, EveryOutputIsListedWithItsDigestAndTheSourcesCarryTheirs) {
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", IssueWithArticle("First"));
  dir.WriteFile("ISSUE002.MRZ", IssueWithArticle("Second"));
  fs::path out = dir.Path() / "out";
  std::string mrz = (BuildDir() / "tools/mrz/mrz").string();
  // The order matters: both runs write to the same folder, so the html run finds the text run's
  // files there and has to clear them.
  for (const char* format : {"text", "html"}) {
    Command run = RunCommand(mrz + " extract --all " + dir.Path().string() + " -o " + out.string() +
                             " --json --clean --format " + format);
    ASSERT_EQ(run.Status, 0) << run.Out;
    std::string info = FileText(out / mrz::BagInfoName);
    for (const char* issue : {"ISSUE001.MRZ", "ISSUE002.MRZ"}) {
      std::string digest = *mrz::FileSha256(dir.Path() / issue);
      EXPECT_NE(run.Out.find("\"sha256\":\"" + digest + "\""), std::string::npos) << run.Out;
      // One string for three lines, so they must follow each other in this order, and a digest
      // listed under the wrong issue does not pass.
      std::string source = "Source-File: " + (dir.Path() / issue).string() +
                           "\nSource-Bytes: " + std::to_string(fs::file_size(dir.Path() / issue)) +
                           "\nSource-SHA256: " + digest + "\n";
      EXPECT_NE(info.find(source), std::string::npos) << info;
    }
    EXPECT_NE(info.find("Bag-Software-Agent: mrz "), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Option: format=\"") + format + "\""), std::string::npos)
        << info;
    std::set<std::string> listed;
    uintmax_t bytes = 0;
    std::istringstream manifest(FileText(out / mrz::BagManifestName));
    for (std::string line; std::getline(manifest, line);) {
      // A line is 64 hex digits, two separating characters and the path, which therefore starts at
      // 66. A line shorter than that makes substr throw, which fails the test.
      std::string path = line.substr(66);
      listed.insert(path);
      bytes += fs::file_size(out / path);
      EXPECT_EQ(line.substr(0, 64), *mrz::FileSha256(out / path)) << path;
    }
    // The Oxum is the total of bytes, a dot and the number of files: three files of 1200 bytes
    // together give 1200.3. Both numbers are taken from the files the manifest lists, with their
    // sizes read from disk.
    EXPECT_NE(info.find("Payload-Oxum: " + std::to_string(bytes) + "." +
                        std::to_string(listed.size()) + "\n"),
              std::string::npos)
        << info;
    // --clean: the text export's files are gone once the html one is made.
    EXPECT_EQ(listed, FilesIn(out)) << format;
  }
}

TEST(Bag, CleanRemovesWhatAChangedIssueNoLongerHasAndOnlyThat) {
  TempDir dir;
  fs::path out = dir.Path() / "out";
  std::string mrz = (BuildDir() / "tools/mrz/mrz").string();
  // The same command serves all three runs; only --clean is added for the last, so what disappears
  // then is due to that option.
  std::string extract =
      mrz + " extract " + (dir.Path() / "ISSUE001.MRZ").string() + " -o " + out.string();
  dir.WriteFile("ISSUE001.MRZ", IssueWithArticle("Old title"));
  ASSERT_EQ(RunCommand(extract).Status, 0);
  // A file the tool did not make, in the very folder it cleans. The temporary stream closes at the
  // end of the statement, so the words are on disk before the next run.
  std::ofstream(out / "ISSUE001" / "mine.txt") << "kept";
  // Replaces the issue under the same file name, so its export goes to the same ISSUE001 folder,
  // where the article's new title gives a new file name.
  dir.WriteFile("ISSUE001.MRZ", IssueWithArticle("New title"));

  ASSERT_EQ(RunCommand(extract).Status, 0);  // without --clean the old article stays, listed
  EXPECT_TRUE(fs::exists(out / "ISSUE001" / "00-old-title.txt"));
  EXPECT_NE(FileText(out / mrz::BagManifestName).find("00-old-title.txt"), std::string::npos);

  ASSERT_EQ(RunCommand(extract + " --clean").Status, 0);
  EXPECT_FALSE(fs::exists(out / "ISSUE001" / "00-old-title.txt"));
  EXPECT_TRUE(fs::exists(out / "ISSUE001" / "00-new-title.txt"));
  EXPECT_EQ(FileText(out / "ISSUE001" / "mine.txt"), "kept");
  // The manifest must drop the removed file too, or it would list a path that is no longer there.
  EXPECT_EQ(FileText(out / mrz::BagManifestName).find("old-title"), std::string::npos);
}

}  // namespace
