/*
 * Checks the path from issue file names to the index MRZ.IDX and on to the list of issue numbers.
 * The name tests call the parsing functions directly; the others build a TestMachine first, put
 * issue files in its folder and run MakeIdx on a fresh Magazine, whose state BuildIssueList then
 * reads. Endings of the program are caught by ExitStatusOf, with the message taken from the
 * captured output. The last tests make the write itself fail and look at what is left in the
 * folder.
 */
#include "app/catalogue.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/magazine.h"
#include "support/test_machine.h"

namespace {

using testing_support::ExitStatusOf;
using testing_support::TestMachine;

// The number comes from the three characters after ISSUE, so $3E7 is read as $3E, which is 62, and
// ISSUE1.MRZ offers "1.M", which does not parse. A parsed value below 1, such as -01, is no issue
// either.
TEST(Catalogue, IssueNumbersFollowTheIntegerParse) {
  struct Case {
    const char* name;
    int number;  // 0: not an issue
  } cases[] = {
      {"ISSUE001.MRZ", 1}, {"ISSUE010.MRZ", 10},  {"ISSUE999.MRZ", 999}, {"ISSUE000.MRZ", 0},
      {"ISSUE1.MRZ", 0},   {"ISSUE$0A.MRZ", 10},  {"ISSUE-01.MRZ", 0},   {"ISSUE+07.MRZ", 7},
      {"ISSUE.MRZ", 0},    {"ISSUE$3E7.MRZ", 62}, {"ISSUEABC.MRZ", 0},
  };
  for (const Case& c : cases) {
    auto number = app::IssueNumberOf(c.name);
    EXPECT_EQ(number.value_or(0), c.number) << c.name;
  }
  EXPECT_EQ(app::ParseInteger("  -$1F").value_or(0), -31);
  EXPECT_FALSE(app::ParseInteger("   ").has_value());
  EXPECT_FALSE(app::ParseInteger("12 ").has_value());
}

// The names the index counts, as others (mrz site) ask about them: the pattern and the number.
TEST(Catalogue, IssueFilesMatchThePatternAndStandForAnIssue) {
  // Case does not matter here, but the extension and the start of the name do; ISSUE000.MRZ fits
  // the pattern and still fails on its number.
  struct Case {
    const char* name;
    int number;  // 0: not an issue's datafile
  } cases[] = {
      {"ISSUE001.MRZ", 1}, {"issue007.mrz", 7}, {"ISSUE$0A.MRZ", 10}, {"ISSUE001.TXT", 0},
      {"ISSUE001", 0},     {"XISSUE01.MRZ", 0}, {"ISSUE000.MRZ", 0},  {"ISSUE1.MRZ", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::IssueFileNumber(c.name).value_or(0), c.number) << c.name;
  }
}

TEST(Catalogue, MakeIdxFlagsAcceptedNamesAndWritesTheIndex) {
  TestMachine pc;
  for (const char* name : {"ISSUE999.MRZ", "issue-01.mrz", "ISSUE010.MRZ", "ISSUE1.MRZ",
                           "ISSUE001.MRZ", "ISSUE000.MRZ"}) {
    pc.Dir.WriteFile(name, "x");
  }
  auto magazine = std::make_unique<app::Magazine>();
  magazine->MakeIdx();
  std::vector<uint8_t> index = pc.Dir.ReadFile("MRZ.IDX");
  ASSERT_EQ(index.size(), 999u);
  for (int i = 0; i < 999; ++i) {
    // Byte i stands for issue i + 1, so issues 1, 10 and 999 set bytes 0, 9 and 998.
    EXPECT_EQ(index[i], (i == 0 || i == 9 || i == 998) ? 1 : 0) << i;
  }
  EXPECT_EQ(app::BuildIssueList(*magazine), (std::vector<uint16_t>{1, 10, 999}));
  EXPECT_FALSE(std::filesystem::exists(pc.Dir.Path() / "MRZIDX.TMP"));
}

TEST(Catalogue, NoIssueAndAnEmptyIndexAreCodeEight) {
  TestMachine pc;
  pc.Dir.WriteFile("ISSUE000.MRZ", "x");
  auto magazine = std::make_unique<app::Magazine>();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ExitStatusOf([&] { magazine->MakeIdx(); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Errorcode: 8\nNo Issues detected.  Please download from "
            "http://www.marziplex.example/\n");
  EXPECT_FALSE(std::filesystem::exists(pc.Dir.Path() / "MRZ.IDX"));

  testing::internal::CaptureStdout();
  EXPECT_EQ(ExitStatusOf([&] { app::BuildIssueList(*magazine); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Errorcode: 8\nNo Issues detected. Please download from "
            "http://www.marziplex.example/\n\rIf there are issues but Marziplex has not "
            "detected them, delete MRZ.IDX\n");
}

// Runs MakeIdx where the index cannot be written; the old index must survive, and no
// temporary file may be left beside it.
void ExpectIndexWriteFails(TestMachine& pc, int status, const std::string& error) {
  auto magazine = std::make_unique<app::Magazine>();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitStatusOf([&] { magazine->MakeIdx(); }), status);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(error), std::string::npos);
  // The folder holds an issue, so a successful run would have set a byte; 999 zeros mean the old
  // index is untouched.
  EXPECT_EQ(pc.Dir.ReadFile("MRZ.IDX"), std::vector<uint8_t>(999, 0));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pc.Dir.Path())) {
    (void)entry;
    ++entries;
  }
  // The two entries are the issue file and the old index, both written by the caller.
  EXPECT_EQ(entries, 2u);
}

TEST(Catalogue, UnwritableIndexEndsWithTheIoErrorAndKeepsTheOldIndex) {
  {
    // The file size limit cuts the write (works even for root): the signal it raises must
    // not end the program before it has cleaned up.
    TestMachine pc;
    pc.Dir.WriteFile("ISSUE002.MRZ", "x");
    pc.Dir.WriteFile("MRZ.IDX", std::vector<uint8_t>(999, 0));
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // 512 bytes is less than the 999 of an index, so the write stops part way. Only the soft limit
    // is lowered, which lets the process raise it again afterwards.
    small.rlim_cur = 512;
    ::setrlimit(RLIMIT_FSIZE, &small);
    ExpectIndexWriteFails(pc, 29, "I/O error 29 (write fault)");
    ::setrlimit(RLIMIT_FSIZE, &before);
  }
  if (::geteuid() != 0) {
    // A read-only folder (root writes anywhere, so only for other users).
    TestMachine pc;
    pc.Dir.WriteFile("ISSUE002.MRZ", "x");
    // Both files must exist before the folder's mode changes, since mode 0555 refuses new names in
    // it.
    pc.Dir.WriteFile("MRZ.IDX", std::vector<uint8_t>(999, 0));
    ::chmod(pc.Dir.Path().c_str(), 0555);
    ExpectIndexWriteFails(pc, 5, "I/O error 5 (file access denied)");
    ::chmod(pc.Dir.Path().c_str(), 0755);
  }
}

}  // namespace
