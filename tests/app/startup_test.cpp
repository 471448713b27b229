/*
 * Starts the reader in a test folder and pins what a user meets before the first screen: exit
 * status, standard output and standard error. A test that runs Init creates its TestMachine first,
 * since that folder is where the files are looked for. None of them writes a FONT.DAT, so even a
 * start with a good index ends in an error.
 */
#include <gtest/gtest.h>

#include "app/catalogue.h"
#include "app/magazine.h"
#include "support/test_machine.h"

namespace {

using testing_support::ExitStatusOf;
using testing_support::TestMachine;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome StartReader() {
  auto magazine = std::make_unique<app::Magazine>();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = ExitStatusOf([&] { magazine->Init(); });
  std::string out = testing::internal::GetCapturedStdout();
  return Outcome{status, out, testing::internal::GetCapturedStderr()};
}

TEST(StartUp, FirstStartWritesTheIndexAndTheSecondIsSilent) {
  TestMachine pc;
  for (const char* name : {"ISSUE001.MRZ", "ISSUE010.MRZ", "ISSUE999.MRZ"}) {
    pc.Dir.WriteFile(name, "x");
  }
  Outcome first = StartReader();
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out,
            "MRZ.IDX not found.  Running Folvex.MakeIdx.\n"
            "Scanning for available issues... Finished.\n"
            "\n"
            "Press any key to continue...\n"
            "Errorcode: 7\n"
            "Could not find FONT.DAT\n");
  std::vector<uint8_t> index = pc.Dir.ReadFile("MRZ.IDX");
  ASSERT_EQ(index.size(), 999u);
  // Issue n owns byte n - 1, so issues 1, 10 and 999 put their ones at 0, 9 and 998, which add up
  // to 3.
  EXPECT_EQ(index[0] + index[9] + index[998], 3);

  Outcome second = StartReader();
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "Errorcode: 7\nCould not find FONT.DAT\n");
}

TEST(StartUp, ShortIndexIsReadErrorBeforeTheFontTest) {
  TestMachine pc;
  // One byte short of the 999 an index holds, which must end as a read error, not a rebuild.
  pc.Dir.WriteFile("MRZ.IDX", std::vector<uint8_t>(998, 1));
  Outcome run = StartReader();
  EXPECT_EQ(run.status, 100);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "marziplex: I/O error 100 (disk read error): MRZ.IDX\n");
}

TEST(StartUp, IndexBytesOtherThanOneCountAsPresent) {
  TestMachine pc;
  std::vector<uint8_t> index(999, 0);
  index[4] = 7;
  index[1] = 1;
  pc.Dir.WriteFile("mrz.idx", index);
  auto magazine = std::make_unique<app::Magazine>();
  ExitStatusOf([&] { magazine->Init(); });
  // Bytes 1 and 4 are nonzero and stand for issues 2 and 5; the value 7 counts like a 1.
  EXPECT_EQ(app::BuildIssueList(*magazine), (std::vector<uint16_t>{2, 5}));
}

TEST(StartUp, TextScreenClearFillsBothPages) {
  TestMachine pc;
  uint8_t* mono = pc.Machine.Mem().Conventional(0xB0000, 64000);
  mono[0] = 'X';
  mono[0x8000 + 100] = 'Y';
  app::ClearTextScreen();
  EXPECT_EQ(mono[0], 0x20);
  EXPECT_EQ(mono[1], 0x07);
  EXPECT_EQ(mono[0x8000 + 100], 0x20);
}

}  // namespace
