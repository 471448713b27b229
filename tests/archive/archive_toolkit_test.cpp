// The toolkit's verbs take an archive wherever they take a magazine folder or an issue file,
// and give what they give for the unpacked folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/mrz_run.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Mrz;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file below FOLDER, by its path relative to it, with its bytes.
// What an output folder holds. Its bag info names the sources and the options as given (an
// archive or a folder), so it is the one file the two runs differ in; its source lines are
// checked on their own.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder);
    if (entry.is_regular_file() && name != "bag-info.txt") files[name] = Text(entry.path());
  }
  return files;
}

class ArchiveToolkit : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(work_.Path() / "mag");
    for (const auto& entry : fs::directory_iterator(testing_support::BuildDir() / "demo")) {
      if (entry.is_regular_file()) {
        fs::copy_file(entry.path(), work_.Path() / "mag" / entry.path().filename());
      }
    }
    std::string zip = "cd '" + work_.Path().string() + "' && zip -q -r demo.zip mag";
    ASSERT_EQ(std::system(zip.c_str()), 0);
  }
  fs::path At(const std::string& name) const { return work_.Path() / name; }
  testing_support::TempDir work_;
};

TEST_F(ArchiveToolkit, ExtractAndRenderAllOverAnArchiveMatchTheFolder) {
  for (const std::string verb : {"extract", "render"}) {
    auto fromFolder = Mrz({verb, "--all", At("mag"), "-o", At(verb + "-folder")});
    ASSERT_EQ(fromFolder.Status, 0) << fromFolder.Err;
    auto fromZip = Mrz({verb, "--all", At("demo.zip"), "-o", At(verb + "-zip")});
    ASSERT_EQ(fromZip.Status, 0) << fromZip.Err;
    EXPECT_EQ(Tree(At(verb + "-zip")), Tree(At(verb + "-folder"))) << verb;
  }
  auto one = Mrz({"extract", At("demo.zip") / "issue002.mrz", "-o", At("one")});
  ASSERT_EQ(one.Status, 0) << one.Err;
  auto missing = Mrz({"extract", At("demo.zip") / "ISSUE099.MRZ", "-o", At("none")});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("no such file"), std::string::npos) << missing.Err;
}

TEST_F(ArchiveToolkit, ExtractAllOverAFolderOfPerIssueArchives) {
  fs::create_directory(At("archives"));
  std::string zips = "cd '" + At("mag").string() +
                     "' && zip -q ../archives/ISSUE001.ZIP ISSUE001.MRZ FONT.DAT marziple.pcx && "
                     "zip -q ../archives/issue002.zip ISSUE002.MRZ FONT.DAT marziple.pcx";
  ASSERT_EQ(std::system(zips.c_str()), 0);
  fs::create_directory(At("two"));
  for (const char* name : {"ISSUE001.MRZ", "ISSUE002.MRZ", "FONT.DAT", "marziple.pcx"}) {
    fs::copy_file(At("mag") / name, At("two") / name);
  }
  auto fromFolder = Mrz({"extract", "--all", At("two"), "-o", At("out-folder")});
  ASSERT_EQ(fromFolder.Status, 0) << fromFolder.Err;
  auto fromArchives = Mrz({"extract", "--all", At("archives"), "-o", At("out-archives")});
  ASSERT_EQ(fromArchives.Status, 0) << fromArchives.Err;
  EXPECT_EQ(Tree(At("out-archives")), Tree(At("out-folder")));
  EXPECT_FALSE(Tree(At("out-archives")).empty());
  // The bag names each issue in its archive, not the copy the toolkit unpacked it into.
  std::string bag = Text(At("out-archives") / "bag-info.txt");
  EXPECT_NE(bag.find("Source-File: " + At("archives").string() + "/"), std::string::npos) << bag;
  EXPECT_EQ(bag.find("mrz-archive-"), std::string::npos) << bag;
}

TEST_F(ArchiveToolkit, InfoReadsAMemberOrEveryIssueOfAnArchive) {
  auto loose = Mrz({"info", At("mag") / "ISSUE001.MRZ"});
  auto member = Mrz({"info", At("demo.zip") / "ISSUE001.MRZ"});
  ASSERT_EQ(member.Status, 0) << member.Err;
  // The same report but for the name in its first line.
  EXPECT_EQ(member.Out.substr(member.Out.find('\n')), loose.Out.substr(loose.Out.find('\n')));
  auto all = Mrz({"info", At("demo.zip")});
  ASSERT_EQ(all.Status, 0) << all.Err;
  for (const char* issue : {"ISSUE001.MRZ", "ISSUE002.MRZ", "ISSUE003.MRZ", "ISSUE007.MRZ"}) {
    EXPECT_NE(all.Out.find((At("demo.zip") / issue).string() + ":"), std::string::npos) << issue;
  }
}

TEST_F(ArchiveToolkit, SitePublishesTheArchivesMagazineUnpacked) {
  auto site = Mrz({"site", At("demo.zip"), "-o", At("site")});
  if (site.Status != 0 && site.Err.find("not built") != std::string::npos) {
    GTEST_SKIP() << "the web reader is not built";
  }
  ASSERT_EQ(site.Status, 0) << site.Err;
  for (const char* name : {"ISSUE001.MRZ", "FONT.DAT", "MARZIPLE.PCX", "MRZ.IDX"}) {
    EXPECT_TRUE(fs::is_regular_file(At("site") / "magazine" / name)) << name;
  }
  EXPECT_EQ(Text(At("site") / "magazine" / "FONT.DAT"), Text(At("mag") / "FONT.DAT"));
}

}  // namespace
