#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gfx/png_file.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "support/test_machine.h"

namespace {

// The smallest keyboard interrupt routine: it takes each byte from port 60h, as the reader's
// driver does, and notes it with the time it came.
struct Arrival {
  uint8_t Byte;
  uint64_t Micros;
};
std::vector<Arrival>* arrivals = nullptr;

void RecordingKeyboardHandler() {
  platform::Machine& pc = platform::Pc();
  uint8_t byte = pc.In(0x60);
  arrivals->push_back(Arrival{byte, pc.NowMicros()});
  pc.Out(0x20, 0x20);
}

struct HeadlessRun {
  explicit HeadlessRun(const char* script) : host(pc.Machine, host::ParseKeyScript(script)) {
    pc.Machine.AttachHost(&host);
    pc.Machine.SetVector(9, RecordingKeyboardHandler);
    arrivals = &bytes;
  }
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;
  ~HeadlessRun() {
    pc.Machine.AttachHost(nullptr);
    arrivals = nullptr;
  }
  // The program polls the keyboard and finds nothing waiting, once.
  std::vector<uint8_t> IdleOnce() {
    size_t before = bytes.size();
    pc.Machine.Idle();
    std::vector<uint8_t> fresh;
    for (size_t i = before; i < bytes.size(); ++i) fresh.push_back(bytes[i].Byte);
    return fresh;
  }
  testing_support::TestMachine pc;
  host::HeadlessHost host;
  std::vector<Arrival> bytes;
};

using Bytes = std::vector<uint8_t>;

TEST(HeadlessHost, EachByteAtItsOwnIdleAndTheBreakOnlyAfterTheMakeWasTaken) {
  HeadlessRun run("Enter Up");
  EXPECT_EQ(run.IdleOnce(), Bytes{0x1C});
  // The program has had the make code; only now is the break queued.
  EXPECT_FALSE(run.pc.Machine.KeyboardInputPending());
  EXPECT_EQ(run.IdleOnce(), Bytes{0x9C});
  EXPECT_EQ(run.IdleOnce(), Bytes{0xE0});  // a grey key: prefix first
  EXPECT_EQ(run.IdleOnce(), Bytes{0x48});
  EXPECT_EQ(run.IdleOnce(), Bytes{0xE0});
  EXPECT_EQ(run.IdleOnce(), Bytes{0xC8});
  // The script has run out: the close request, as from the window's close button.
  EXPECT_THROW(run.IdleOnce(), platform::QuitRequest);
  // The shutdown that follows may still wait: time passes, no second request comes.
  uint64_t before = run.host.NowMicros();
  EXPECT_NO_THROW(run.IdleOnce());
  EXPECT_GT(run.host.NowMicros(), before);
}

TEST(HeadlessHost, NothingNewIsTypedWhileTheProgramWaitsForARetrace) {
  HeadlessRun run("a b");
  EXPECT_EQ(run.IdleOnce(), Bytes{0x1E});
  // Retrace waits idle on the host too, but only a keyboard poll takes input: the break of
  // "a" waits in the controller, and "b" is not typed over it.
  for (int i = 0; i < 20; ++i) run.pc.Machine.In(0x3DA);
  EXPECT_TRUE(run.pc.Machine.KeyboardInputPending());
  EXPECT_EQ(run.IdleOnce(), Bytes{0x9E});
  EXPECT_EQ(run.IdleOnce(), Bytes{0x30});
}

// A screen that keeps waiting for retraces and never reads the keyboard: the watchdog stops the
// run once the typed key has waited its limit in virtual time, and fails it.
TEST(HeadlessHost, TheWatchdogStopsAProgramThatLeavesAKeyUntaken) {
  HeadlessRun run("a b");
  run.host.SetWatchdog(2000000);
  EXPECT_EQ(run.IdleOnce(), Bytes{0x1E});
  testing::internal::CaptureStderr();
  uint64_t start = run.host.NowMicros();
  EXPECT_THROW(for (int i = 0; i < 1000000; ++i) run.pc.Machine.In(0x3DA), platform::QuitRequest);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(run.host.Failed());
  EXPECT_GT(run.host.NowMicros() - start, 2000000u);
  EXPECT_LT(run.host.NowMicros() - start, 2100000u);
  EXPECT_NE(report.find("watchdog"), std::string::npos) << report;
  EXPECT_NE(report.find("step 1 "), std::string::npos) << report;
  // Without a limit the same program may wait as long as it likes.
  HeadlessRun patient("a b");
  EXPECT_EQ(patient.IdleOnce(), Bytes{0x1E});
  for (int i = 0; i < 20000; ++i) patient.pc.Machine.In(0x3DA);
  EXPECT_FALSE(patient.host.Failed());
}

TEST(HeadlessHost, WaitLetsVirtualTimePassAndHeldKeysStayDown) {
  HeadlessRun run("hold:Space wait:250 release:Space wait:40 0x02");
  EXPECT_EQ(run.IdleOnce(), Bytes{0x39});
  uint64_t heldAt = run.bytes.back().Micros;
  int idles = 0;
  while (run.bytes.back().Byte == 0x39) {
    run.IdleOnce();
    ++idles;
    ASSERT_LT(idles, 1000) << "the wait never ended";
  }
  EXPECT_EQ(run.bytes.back().Byte, 0xB9);
  EXPECT_GE(run.bytes.back().Micros - heldAt, 250000u);
  // The wait starts one idle after the make and ends at the first idle after it ran out: at
  // most two refreshes (of 1/70 s in text mode) late.
  EXPECT_LT(run.bytes.back().Micros - heldAt, 250000u + 2 * 14286u + 1);
  EXPECT_GT(idles, 10);  // the program kept running at the refresh rate meanwhile
  uint64_t releasedAt = run.bytes.back().Micros;
  while (run.bytes.back().Byte != 0x02) run.IdleOnce();
  EXPECT_GE(run.bytes.back().Micros - releasedAt, 40000u);
}

TEST(HeadlessHost, ShotsWriteTheFrameAsItStandsTheTextScreenAsItsPictureAndReportFailures) {
  testing_support::TempDir out;
  std::string text = (out.Path() / "text.png").string();
  std::string graphics = (out.Path() / "graphics.png").string();
  std::string unwritable = (out.Path() / "no-such-folder" / "x.png").string();
  HeadlessRun run(("shot:" + text + " Esc shot:" + unwritable + " shot:" + graphics).c_str());
  run.pc.Machine.Con().Write("Hi");
  EXPECT_EQ(run.IdleOnce(), Bytes{0x01});
  gfx::IndexedImage image;
  std::string error;
  // Text mode: the text screen in 8 x 16 cells, light grey (7) on black.
  ASSERT_TRUE(gfx::ReadIndexedPng(text, image, error)) << error;
  EXPECT_EQ(image.Width, 640u);
  EXPECT_EQ(image.Height, 400u);
  std::set<uint8_t> colours(image.Pixels.begin(), image.Pixels.end());
  EXPECT_EQ(colours, (std::set<uint8_t>{0, 7}));
  EXPECT_FALSE(run.host.Failed());

  platform::Regs regs;
  regs.AX = 0x0013;  // 320 x 200 in 256 colours
  run.pc.Machine.Int10(regs);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run.IdleOnce(), Bytes{0x81});  // the failed shot is reported, the key still comes
  EXPECT_THROW(run.IdleOnce(), platform::QuitRequest);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("shot:" + unwritable), std::string::npos) << err;
  EXPECT_TRUE(run.host.Failed());
  ASSERT_TRUE(gfx::ReadIndexedPng(graphics, image, error)) << error;
  EXPECT_EQ(image.Width, 320u);
  EXPECT_EQ(image.Height, 200u);
}

// What may stand where shot:FILE writes, at FILE or at the temporary name older readers used
// beside it (FILE.tmpPID): a link to a file of the user's, a dangling link or a FIFO nobody reads.
// FILE is the name the user typed, so a link there is followed as a shell's `>` would; a link
// that leads nowhere and a FIFO no one reads are refused rather than written or waited on.
TEST(HeadlessHost, AShotNeverWritesThroughWhatIsPlantedBesideItsFile) {
  const std::string temporary = ".tmp" + std::to_string(::getpid());
  struct Case {
    const char* kind;
    bool atTemporary;     // planted at FILE.tmpPID, else at FILE
    const char* refusal;  // "" when the shot is written
  } cases[] = {
      {"link", true, ""},
      {"dangling", true, ""},
      {"fifo", true, ""},
      {"dangling", false, "is a link to nothing"},
      {"fifo", false, "is a FIFO nobody reads"},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.kind) + (c.atTemporary ? " at FILE.tmpPID" : " at FILE");
    testing_support::TempDir out;
    out.WriteFile("victim", "the user's own words");
    std::filesystem::path victim = out.Path() / "victim";
    std::filesystem::path nowhere = out.Path() / "nowhere";
    std::filesystem::path file = out.Path() / "shot.png";
    std::filesystem::path at = c.atTemporary ? out.Path() / ("shot.png" + temporary) : file;
    std::string kind = c.kind;
    if (kind == "link") std::filesystem::create_symlink(victim, at);
    if (kind == "dangling") std::filesystem::create_symlink(nowhere, at);
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
    }
    HeadlessRun run(("shot:" + file.string() + " Esc").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.IdleOnce(), Bytes{0x01}) << what;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.host.Failed(), *c.refusal != 0) << what << ": " << err;
    EXPECT_NE(err.find(c.refusal), std::string::npos) << what << ": " << err;
    if (*c.refusal == 0) {
      gfx::IndexedImage image;
      std::string error;
      EXPECT_TRUE(gfx::ReadIndexedPng(file.string(), image, error)) << what << ": " << error;
    }
    std::vector<uint8_t> kept = out.ReadFile("victim");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's own words") << what;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere))) << what;
    if (c.atTemporary) {
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(at))) << what;
    }
  }
}

TEST(HeadlessHost, AnEmptyScriptClosesAtTheFirstWaitForInput) {
  HeadlessRun run("");
  EXPECT_THROW(run.IdleOnce(), platform::QuitRequest);
  EXPECT_FALSE(run.host.Failed());
}

}  // namespace
