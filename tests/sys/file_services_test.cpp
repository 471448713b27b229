/*
 * Checks the file calls in both ways of failing: with checking on, an error ends the program,
 * which ExitStatusOf catches as a status; with IoCheckOff in scope, it waits for IoResult.
 */
#include "sys/file_services.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace {

using testing_support::ExitStatusOf;
using testing_support::TestMachine;

TEST(FileServices, FailuresEndTheProgramWithTheirNumber) {
  TestMachine pc;
  pc.Dir.WriteFile("SHORT.DAT", std::string(10, 'x'));
  sys::File file;
  EXPECT_EQ(ExitStatusOf([&] { sys::Reset(file, "MISSING.DAT"); }), 2);
  // A missing folder on the way gives 3, a missing file in a folder that exists gives 2.
  EXPECT_EQ(ExitStatusOf([&] { sys::Reset(file, "NODIR\\MISSING.DAT"); }), 3);

  sys::Reset(file, "short.dat");
  uint8_t buffer[20];
  // Without a count to report into, 10 bytes where 11 were asked for is an error; the form with
  // got below takes the same shortage as a result.
  EXPECT_EQ(ExitStatusOf([&] { sys::BlockRead(file, buffer, 11); }), 100);
  sys::Seek(file, 0);
  uint32_t got = 0;
  sys::BlockRead(file, buffer, 20, got);
  EXPECT_EQ(got, 10u);
  sys::Close(file);
  EXPECT_EQ(ExitStatusOf([&] { sys::BlockRead(file, buffer, 1); }), 103);
}

TEST(FileServices, UncheckedErrorsWaitForIoResult) {
  TestMachine pc;
  sys::IoCheckOff unchecked;
  sys::File file;
  sys::Reset(file, "MISSING.DAT");
  sys::Rewrite(file, "SKIPPED.DAT");  // skipped: an error is pending
  EXPECT_EQ(sys::IoResult(), 2);
  // The first call handed the error over and cleared it.
  EXPECT_EQ(sys::IoResult(), 0);
  EXPECT_FALSE(std::filesystem::exists(pc.Dir.Path() / "SKIPPED.DAT"));
}

TEST(FileServices, ParametersAndNameSearch) {
  TestMachine pc({}, {"$103", "extra"});
  EXPECT_EQ(sys::ParamCount(), 2);
  EXPECT_EQ(sys::ParamStr(1), "$103");
  EXPECT_EQ(sys::ParamStr(3), "");
  pc.Dir.WriteFile("font.dat", "x");
  // The file on disk is font.dat: the search ignores case and answers with the name as it was
  // asked for.
  EXPECT_EQ(sys::FSearch("FONT.DAT"), "FONT.DAT");
  EXPECT_EQ(sys::FSearch("NONE.DAT"), "");
}

}  // namespace
