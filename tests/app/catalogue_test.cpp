#include "app/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/magazine.h"
#include "support/test_machine.h"

namespace {

using testing_support::ExitStatusOf;
using testing_support::TestMachine;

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

// Runs MakeIdx where the index cannot be written; the old index must survive.
void ExpectIndexWriteFails(TestMachine& pc) {
  auto magazine = std::make_unique<app::Magazine>();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitStatusOf([&] { magazine->MakeIdx(); }), 5);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("I/O error 5 (file access denied)"),
            std::string::npos);
  EXPECT_EQ(pc.Dir.ReadFile("MRZ.IDX"), std::vector<uint8_t>(999, 0));
}

TEST(Catalogue, UnwritableIndexEndsWithTheIoErrorAndKeepsTheOldIndex) {
  {
    // Something in the way of the temporary file (works even for root).
    TestMachine pc;
    pc.Dir.WriteFile("ISSUE002.MRZ", "x");
    pc.Dir.WriteFile("MRZ.IDX", std::vector<uint8_t>(999, 0));
    std::filesystem::create_directory(pc.Dir.Path() / "MRZIDX.TMP");
    ExpectIndexWriteFails(pc);
  }
  if (::geteuid() != 0) {
    // A read-only folder (root writes anywhere, so only for other users).
    TestMachine pc;
    pc.Dir.WriteFile("ISSUE002.MRZ", "x");
    pc.Dir.WriteFile("MRZ.IDX", std::vector<uint8_t>(999, 0));
    ::chmod(pc.Dir.Path().c_str(), 0555);
    ExpectIndexWriteFails(pc);
    ::chmod(pc.Dir.Path().c_str(), 0755);
  }
}

}  // namespace
