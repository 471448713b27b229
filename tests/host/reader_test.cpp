/*
 * Runs the whole reader without a window, through host::RunReader, and judges it by its exit
 * status, its captured output and the files it leaves. Headless builds the options,
 * RunReaderCapturing runs them, and the tests look for message fragments, the index file MRZ.IDX
 * and the screenshots that the key script asks for. Runs work in temporary folders, and those
 * needing a magazine copy the demo there first or skip when it has not been built.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx/png_file.h"
#include "host/key_script.h"
#include "host/program.h"
#include "host/reader.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Both captures must start before the run and be fetched after it. GoogleTest allows one capture
// per stream at a time, so leaving one open would break the next call.
Outcome RunReaderCapturing(const host::ReaderOptions& options) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = host::RunReader(options);
  std::string out = testing::internal::GetCapturedStdout();
  return Outcome{status, out, testing::internal::GetCapturedStderr()};
}

// Fields not set here keep their defaults; tests that need a script file or another card set
// KeysFile or Card on the result.
host::ReaderOptions Headless(const fs::path& folder, std::string keys) {
  host::ReaderOptions options;
  options.Headless = true;
  options.Directory = folder;
  options.Keys = std::move(keys);
  return options;
}

TEST(Reader, AnUnusableScriptOrCardIsRefusedBeforeTheProgramStarts) {
  testing_support::TempDir folder;
  struct Case {
    host::ReaderOptions options;
    std::string named;
  };
  host::ReaderOptions badToken = Headless(folder.Path(), "Enter Dwon Esc");
  host::ReaderOptions missingFile = Headless(folder.Path(), "");
  missingFile.KeysFile = folder.Path() / "no-such-script";
  testing_support::TempDir scripts;
  // The first two lines are good and the fault is on the third, so the refusal shows that the file
  // was checked to its end before the start.
  scripts.WriteFile("keys.txt", "Enter\nwait:10\nshot:\n");
  host::ReaderOptions badFileToken = Headless(folder.Path(), "");
  badFileToken.KeysFile = scripts.Path() / "keys.txt";
  host::ReaderOptions badCard = Headless(folder.Path(), "");
  badCard.Card = "cga";
  // What is not a script file: a FIFO would hold the start, a device never ends.
  auto scriptAt = [&](const fs::path& path) {
    host::ReaderOptions options = Headless(folder.Path(), "");
    options.KeysFile = path;
    return options;
  };
  ASSERT_EQ(::mkfifo((scripts.Path() / "fifo").c_str(), 0600), 0);
  scripts.WriteFile("huge", "Esc ");
  // One byte over the limit. The file opens with a valid key, and the expected message is about
  // the size, not about a token.
  fs::resize_file(scripts.Path() / "huge", host::KeyScriptSizeLimit + 1);
  // One character over the token limit. The message quotes just the beginning followed by dots, so
  // an overlong token cannot flood the terminal.
  scripts.WriteFile("long", std::string(host::KeyScriptTokenLimit + 1, 'A'));
  const Case cases[] = {
      {badToken, "'Dwon'"},
      {missingFile, "cannot read the key script " + missingFile.KeysFile.string() +
                        ": No such file or directory"},
      {badFileToken, "'shot:'"},
      {badCard, "cga"},
      {scriptAt(scripts.Path() / "fifo"), "fifo is a FIFO, not a regular file"},
      {scriptAt("/dev/zero"), "/dev/zero is a device, not a regular file"},
      {scriptAt(scripts.Path()), " is a folder, not a regular file"},
      {scriptAt(scripts.Path() / "huge"), "huge is larger than 64 MB"},
      {scriptAt(scripts.Path() / "long"), "'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...'"},
  };
  for (const Case& c : cases) {
    Outcome run = RunReaderCapturing(c.options);
    EXPECT_EQ(run.status, host::UsageError) << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // Refusals go to stderr alone; stdout stays empty because the program has not printed anything
    // yet.
    EXPECT_EQ(run.out, "") << c.named;
    // The program never ran: its first start would have written the index.
    EXPECT_FALSE(fs::exists(folder.Path() / "MRZ.IDX")) << c.named;
  }
}

TEST(Reader, TheProgramsOwnEndKeepsItsMessageAndExitStatus) {
  testing_support::TempDir folder;  // no issues at all: the catalogue ends the program
  Outcome run = RunReaderCapturing(Headless(folder.Path(), "Enter Esc"));
  // Setting text mode for the message ends the line the scan left open.
  EXPECT_NE(run.out.find("Scanning for available issues... \nErrorcode: 8\nNo Issues detected."),
            std::string::npos)
      << run.out;
  // The program's own failure must be nonzero and also differ from UsageError, so that a caller
  // can tell a run that failed from one refused before it began.
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.status, host::UsageError);
}

// The bundled demo magazine, when this build has made it.
fs::path DemoMagazine() {
  // An unset variable and a build folder without demo/FONT.DAT both give an empty path, which the
  // callers take as a reason to skip, not to fail.
  const char* build = std::getenv("MARZIPLEX_BUILD");
  if (build == nullptr) return {};
  fs::path demo = fs::path(build) / "demo";
  return fs::exists(demo / "FONT.DAT") ? demo : fs::path();
}

TEST(Reader, HeadlessRunReachesTheIssueListAndEndsInOrderWhenTheScriptRunsOut) {
  fs::path demo = DemoMagazine();
  if (demo.empty()) GTEST_SKIP() << "no demo magazine in this build";
  testing_support::TempDir folder;
  // The reader writes into its folder, the index and here the shot too, so it works on a copy and
  // the built demo stays as it was.
  fs::copy(demo, folder.Path(), fs::copy_options::recursive);
  fs::path shot = folder.Path() / "list.png";
  // No key in the script leaves the program: after the shot the script runs out, and the close
  // request that follows must still end in status 0.
  Outcome run = RunReaderCapturing(Headless(folder.Path(), "Down shot:" + shot.string()));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("Errorcode"), std::string::npos) << run.out;
  gfx::IndexedImage image;
  std::string error;
  ASSERT_TRUE(gfx::ReadIndexedPng(shot.string(), image, error)) << error;
  // 640 x 480 tells the graphics list from the text screen, whose picture is 640 x 400.
  EXPECT_EQ(image.Width, 640u);
  EXPECT_EQ(image.Height, 480u);
  // The title picture and the list make a screen of more than one colour.
  bool varied = false;
  for (uint8_t pixel : image.Pixels) varied = varied || pixel != image.Pixels[0];
  EXPECT_TRUE(varied);
}

TEST(Reader, TheFirstStartPromptTakesItsKeyFromTheScript) {
  fs::path demo = DemoMagazine();
  if (demo.empty()) GTEST_SKIP() << "no demo magazine in this build";
  testing_support::TempDir folder;
  fs::copy(demo, folder.Path(), fs::copy_options::recursive);
  // Without the index the reader takes this for a first start and shows its prompt.
  fs::remove(folder.Path() / "MRZ.IDX");
  fs::path prompt = folder.Path() / "prompt.png";
  fs::path list = folder.Path() / "list.png";
  // The order matters: the first shot is taken while the prompt still waits, Enter answers it, and
  // the second shot shows what came after.
  Outcome run = RunReaderCapturing(
      Headless(folder.Path(), "shot:" + prompt.string() + " Enter shot:" + list.string()));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Press any key to continue...\n"), std::string::npos) << run.out;
  // The prompt waits on the text screen; Enter answers it and the list comes.
  gfx::IndexedImage image;
  std::string error;
  ASSERT_TRUE(gfx::ReadIndexedPng(prompt.string(), image, error)) << error;
  EXPECT_EQ(image.Width, 640u);
  EXPECT_EQ(image.Height, 400u);
  ASSERT_TRUE(gfx::ReadIndexedPng(list.string(), image, error)) << error;
  EXPECT_EQ(image.Width, 640u);
  EXPECT_EQ(image.Height, 480u);
  // Without a key the run ends at the prompt, in order, and does not read the terminal.
  fs::remove(folder.Path() / "MRZ.IDX");
  // The run above wrote the index again, hence the second removal. With no keys, the close request
  // arrives at the prompt itself.
  run = RunReaderCapturing(Headless(folder.Path(), ""));
  EXPECT_EQ(run.status, 0) << run.err;
  // The index is there although the prompt was not answered, so ending at the prompt does not lose
  // it.
  EXPECT_TRUE(fs::exists(folder.Path() / "MRZ.IDX"));
}

}  // namespace
