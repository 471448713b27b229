// The window's screenshots: the two chords, the default folder, the title that names them.
#include "host/shots_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/frame_image.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// Print Screen counts with or without modifiers, while S needs both Ctrl and Shift. The A row
// shows that the two modifiers alone do not make a chord.
TEST(ShotChord, PrintScreenOrCtrlShiftS) {
  constexpr int Print = 0x46, S = 0x16, A = 0x04;
  struct Case {
    int usage;
    bool ctrl, shift, shot;
  } cases[] = {
      {Print, false, false, true}, {Print, true, true, true}, {S, true, true, true},
      {S, true, false, false},     {S, false, true, false},   {S, false, false, false},
      {A, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::IsShotChord(c.usage, c.ctrl, c.shift), c.shot)
        << c.usage << " ctrl " << c.ctrl << " shift " << c.shift;
  }
}

// The current folder is kept only if it is writable and outside the source tree. The tree is
// matched by whole path components, so /src/marziplex/build is inside it but /src/marziplex-other
// is not. Otherwise the pictures folder is used, or Pictures under the home folder when that
// setting is empty or relative.
TEST(ShotsFolder, TheCurrentFolderUnlessItIsTheSourcesOrReadOnly) {
  struct Case {
    const char* current = "";
    bool writable = false;
    const char* pictures = "";
    // An empty Below means that shots go straight into Folder; otherwise it names the subfolder
    // for them.
    host::ShotsFolder expected;
  } cases[] = {
      {"/home/ann/work", true, "/home/ann/Bilder", {"/home/ann/work", ""}},
      {"/src/marziplex", true, "/home/ann/Bilder", {"/home/ann/Bilder", "Marziplex"}},
      {"/src/marziplex/build", true, "", {"/home/ann/Pictures", "Marziplex"}},
      {"/", false, "/home/ann/Bilder", {"/home/ann/Bilder", "Marziplex"}},
      {"/", false, "relative/dir", {"/home/ann/Pictures", "Marziplex"}},
      {"/src/marziplex-other", true, "", {"/src/marziplex-other", ""}},
  };
  for (const Case& c : cases) {
    host::ShotsSetting setting{c.current, c.writable, "/src/marziplex", c.pictures, "/home/ann"};
    host::ShotsFolder folder = host::DefaultShotsFolder(setting);
    EXPECT_EQ(folder.Folder, c.expected.Folder) << c.current;
    EXPECT_EQ(folder.Below, c.expected.Below) << c.current;
  }
}

// Only the file name goes into the title; the folders before it are dropped.
TEST(ShotsFolder, TheTitleNamesTheShotAndBothChords) {
  std::string title = host::ShotTitle("/home/ann/Pictures/Marziplex/marziplex-20261225-120000.png");
  EXPECT_EQ(title,
            "Marziplex - screenshot marziplex-20261225-120000.png written (Print Screen or "
            "Ctrl+Shift+S)");
}

// Nothing here creates Pictures, so WriteShot has to make both levels itself.
TEST(ShotsFolder, APictureFolderAndTheReadersFolderInItAreMadeWhenMissing) {
  testing_support::TempDir home;
  // One byte per pixel, and 256 palette entries of three levels each. The frame only points into
  // these two vectors, so they must live until WriteShot returns.
  std::vector<uint8_t> vram(16 * 8, 3);
  std::vector<uint8_t> dac(768, 20);
  platform::FrameView frame;
  frame.Graphics = true;
  frame.Mode = 0x101;
  frame.Width = 16;
  frame.Height = 8;
  frame.BytesPerLine = 16;
  frame.Vram = vram.data();
  frame.VramSize = vram.size();
  frame.Dac = dac.data();
  fs::path written;
  std::string error;
  ASSERT_TRUE(host::WriteShot(frame, home.Path() / "Pictures", 86400, written, error, "Marziplex"))
      << error;
  EXPECT_EQ(written.parent_path(), home.Path() / "Pictures" / "Marziplex");
  EXPECT_TRUE(fs::is_regular_file(written));
}

}  // namespace
