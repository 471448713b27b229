/*
 * Checks how a frame in video memory becomes visible pixels, scaled ARGB and an indexed PNG, and
 * how screenshots are named and written. SyntheticFrame supplies a view over memory the test owns,
 * with pixel values that tell their own position. The later tests work in a ShotsFolder, plant a
 * link or FIFO at a name the writer may use, write a picture and then check both the picture and
 * the files outside the folder. Whether the name is chosen before or after the planting decides if
 * the planted thing is replaced or passed over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "gfx/png_file.h"
#include "host/frame_image.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// A graphics frame over memory the test owns: BytesPerLine wider than the visible row, as a
// VESA mode's logical line can be.
struct SyntheticFrame {
  // The view points into vram and dac of this same object, so a frame has to stay where it was
  // built: in a copy, the view would still lead to the first one. Bytes beyond the visible width
  // keep EEh.
  SyntheticFrame(uint16_t width, uint16_t height, uint32_t bytesPerLine)
      : vram(size_t(bytesPerLine) * height, 0xEE) {
    for (uint16_t y = 0; y < height; ++y) {
      // The value tells the position: in frames up to 16 pixels wide, 18 is column 2 of row 1.
      for (uint16_t x = 0; x < width; ++x) vram[size_t(y) * bytesPerLine + x] = uint8_t(x + 16 * y);
    }
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i % 64);
    view.Graphics = true;
    view.Mode = 0x101;
    view.Width = width;
    view.Height = height;
    view.BytesPerLine = bytesPerLine;
    view.Vram = vram.data();
    view.VramSize = vram.size();
    view.Dac = dac.data();
    view.Serial = 1;
  }
  std::vector<uint8_t> vram;
  std::array<uint8_t, 768> dac{};
  platform::FrameView view;
};

TEST(FrameImage, DacLevelsWidenToTheFullByteRange) {
  // The expected bytes equal the level shifted left by two, with its top two bits filling the low
  // ones: 32 gives 128 + 2 = 130, and 63 gives 252 + 3 = 255.
  const uint8_t levels[][2] = {{0, 0},    {1, 4},    {16, 65}, {31, 125},
                               {32, 130}, {62, 251}, {63, 255}};
  for (const auto& level : levels) EXPECT_EQ(host::WidenDacLevel(level[0]), level[1]);
  EXPECT_EQ(host::WidenDacLevel(0x40 | 63), 255);  // the DAC keeps six bits only
}

TEST(FrameImage, ShotIsAnIndexedPngOfTheVisibleRowsWithTheWidenedDac) {
  testing_support::TempDir dir;
  SyntheticFrame frame(5, 3, 8);
  std::string error;
  std::filesystem::path path = dir.Path() / "shot.png";
  ASSERT_TRUE(host::WriteFramePng(frame.view, path, error)) << error;

  gfx::IndexedImage image;
  ASSERT_TRUE(gfx::ReadIndexedPng(path.string(), image, error)) << error;
  EXPECT_EQ(image.Width, 5u);
  EXPECT_EQ(image.Height, 3u);
  EXPECT_EQ(image.PaletteSize, 256);
  std::vector<uint8_t> expected = {0, 1, 2, 3, 4, 16, 17, 18, 19, 20, 32, 33, 34, 35, 36};
  EXPECT_EQ(image.Pixels, expected);  // the padding bytes (EEh) of each line are not shown
  // Entry 21 holds DAC levels 63, 0, 1.
  EXPECT_EQ(image.Palette[21], (gfx::Rgb{255, 0, 4}));
  // Entry 0 holds levels 0, 1 and 2.
  EXPECT_EQ(image.Palette[0], (gfx::Rgb{0, 4, 8}));
}

TEST(FrameImage, TextModeHasNoPictureAndAFailedWriteSaysWhy) {
  testing_support::TempDir dir;
  platform::FrameView text;  // text mode 3
  std::string error;
  EXPECT_FALSE(host::WriteFramePng(text, dir.Path() / "text.png", error));
  EXPECT_NE(error.find("text mode"), std::string::npos) << error;
  // The refusal must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "text.png"));

  SyntheticFrame frame(4, 2, 4);
  // Otherwise the message of the first failure would satisfy the last check.
  error.clear();
  EXPECT_FALSE(host::WriteFramePng(frame.view, dir.Path() / "missing" / "x.png", error));
  EXPECT_FALSE(error.empty());
}

TEST(FrameImage, RowsBeyondTheVramReadAsColourZero) {
  SyntheticFrame frame(4, 4, 4);
  // The buffer still holds all 16 bytes, with 35 at index 11, so a 0 there shows that VramSize is
  // the limit obeyed.
  frame.view.VramSize = 4 * 2 + 3;  // two whole rows and three pixels of the third
  std::vector<uint8_t> pixels = host::VisiblePixels(frame.view);
  std::vector<uint8_t> expected = {0, 1, 2, 3, 16, 17, 18, 19, 32, 33, 34, 0, 0, 0, 0, 0};
  EXPECT_EQ(pixels, expected);

  // VramSize stays at 11, so the null pointer has to be noticed on its own; the result keeps its
  // full size of 4 x 4.
  frame.view.Vram = nullptr;
  EXPECT_EQ(host::VisiblePixels(frame.view), std::vector<uint8_t>(16, 0));
}

TEST(FrameImage, ScaledArgbRepeatsEachPixelIntoASquare) {
  SyntheticFrame frame(3, 2, 4);
  frame.view.VramSize = 4 + 2;  // the last pixel of the second row lies beyond the VRAM
  std::array<uint32_t, 256> palette = host::FrameArgbPalette(frame.view);
  // Alpha is FFh, then red, green and blue from levels 63, 0 and 1, the same colour the PNG
  // palette gets.
  EXPECT_EQ(palette[21], 0xFFFF0004u);
  // Its top byte is not FFh, so it cannot be mistaken for a palette colour.
  const uint32_t spare = 0x12345678;
  for (int scale : {1, 2, 3}) {
    // At scale 2 a row is 7 pixels, 6 drawn and 1 spare; the pitch handed on below is in bytes,
    // four to a pixel.
    const size_t pitchPixels = 3 * size_t(scale) + 1;  // one spare pixel per row stays as it is
    std::vector<uint32_t> out(pitchPixels * 2 * size_t(scale), spare);
    host::DrawScaledArgb(frame.view, palette, scale, reinterpret_cast<uint8_t*>(out.data()),
                         pitchPixels * 4);
    // Index 6 of the VRAM is cut off, so the last pixel shows colour 0 instead of 18. At scale 3,
    // output column 5 of row 4 falls on column 1 of row 1, which is 17.
    const uint8_t shown[2][3] = {{0, 1, 2}, {16, 17, 0}};
    for (size_t row = 0; row < out.size() / pitchPixels; ++row) {
      for (size_t column = 0; column < pitchPixels; ++column) {
        uint32_t expected = column == pitchPixels - 1
                                ? spare
                                : palette[shown[row / size_t(scale)][column / size_t(scale)]];
        EXPECT_EQ(out[row * pitchPixels + column], expected)
            << "scale " << scale << " at " << column << "," << row;
      }
    }
  }
}

TEST(FrameImage, ShotNamesCarryTheTimeAndNeverReplaceAnEarlierShot) {
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and prints as 03.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 9;
  when.tm_hour = 7;
  when.tm_min = 5;
  when.tm_sec = 3;
  EXPECT_EQ(host::ShotFileName(when), "marziplex-20240309-070503.png");

  testing_support::TempDir dir;
  platform::WriteFolder folder;
  std::string error;
  ASSERT_TRUE(platform::WriteFolder::OpenNamed(dir.Path(), false, folder, error)) << error;
  // One time serves all three calls, so the names can differ only in their suffix.
  std::time_t now = std::time(nullptr);
  std::string first = host::NextShotName(folder, now);
  // NextShotName only picks a name; the file has to exist before the next call moves on to -2.
  dir.WriteFile(first, "taken");
  std::string second = host::NextShotName(folder, now);
  EXPECT_EQ(second, first.substr(0, first.size() - 4) + "-2.png");
  fs::create_symlink(dir.Path() / "nowhere", dir.Path() / second);  // a link counts as taken
  EXPECT_EQ(host::NextShotName(folder, now), first.substr(0, first.size() - 4) + "-3.png");
}

// The --shots folder with a file of the user's beside it, and what may be planted in it: a link
// to that file, a dangling link or a FIFO nobody reads.
struct ShotsFolder {
  // First, because the paths below are initialised from it.
  testing_support::TempDir dir;
  fs::path victim = dir.Path() / "victim";
  fs::path nowhere = dir.Path() / "nowhere";
  platform::WriteFolder shots;
  SyntheticFrame frame{4, 2, 4};
  ShotsFolder() {
    dir.WriteFile("victim", "the user's own words");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir.Path() / "shots");
    std::string error;
    EXPECT_TRUE(platform::WriteFolder::OpenNamed(dir.Path() / "shots", false, shots, error));
  }
  // Uses EXPECT, not ASSERT, because a function that returns a value cannot use gtest's fatal
  // checks.
  fs::path Plant(const std::string& kind, const std::string& name) const {
    fs::path at = dir.Path() / "shots" / name;
    if (kind == "link") fs::create_symlink(victim, at);
    if (kind == "dangling") fs::create_symlink(nowhere, at);
    if (kind == "fifo") {
      EXPECT_EQ(::mkfifo(at.c_str(), 0644), 0);
    }
    return at;
  }
  void ExpectOutsideUnchanged(const std::string& what) const {
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own words") << what;
    // As numbers, which print; std's permission bits print as raw bytes.
    EXPECT_EQ(unsigned(fs::status(victim).permissions()), 0600u) << what;
    // symlink_status does not follow links, so even a link put at this name would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << what;
  }
};

// The type is tested first and without following links: a link to a good PNG does not count, and a
// FIFO is not opened, which could block.
bool IsPng(const fs::path& path) {
  gfx::IndexedImage image;
  std::string error;
  return fs::is_regular_file(fs::symlink_status(path)) &&
         gfx::ReadIndexedPng(path.string(), image, error);
}

TEST(FrameImage, PrintScreenReplacesWhatIsPlantedAtItsNameAfterItWasChosen) {
  for (const char* kind : {"link", "dangling", "fifo"}) {
    ShotsFolder folder;
    std::string name = host::NextShotName(folder.shots, std::time(nullptr));
    // Planted between choosing the name and writing, as if another process had been quicker. The
    // writer gets the old name and has to put a regular file there.
    fs::path at = folder.Plant(kind, name);
    std::string error;
    ASSERT_TRUE(host::WriteFramePng(folder.frame.view, folder.shots, name, error))
        << kind << ": " << error;
    EXPECT_TRUE(IsPng(at)) << kind;
    folder.ExpectOutsideUnchanged(kind);
  }
}

TEST(FrameImage, PrintScreenPassesOverWhatIsPlantedAtItsNamesAndNeverWritesThroughIt) {
  // Where something is planted: the picture's name, the next one, and the temporary name older
  // readers used (the name, ".tmp" and the process id); and the name the picture gets then.
  const std::string temporary = ".tmp" + std::to_string(::getpid());
  struct Case {
    std::string planted;  // after the picture's name without ".png"
    const char* written;
  } cases[] = {{".png", "-2.png"}, {"-2.png", ".png"}, {".png" + temporary, ".png"}};
  // With the plain name taken, the picture goes to -2; with only -2 or the temporary name taken,
  // the plain name is still free and is used.
  for (const Case& c : cases) {
    for (const char* kind : {"link", "dangling", "fifo"}) {
      std::string what = std::string(kind) + " at " + c.planted;
      ShotsFolder folder;
      // Handed to both NextShotName and WriteShot, so the predicted stem holds even if the clock
      // moves on.
      std::time_t now = std::time(nullptr);
      std::string name = host::NextShotName(folder.shots, now);
      std::string stem = name.substr(0, name.size() - 4);
      fs::path at = folder.Plant(kind, stem + c.planted);
      fs::file_status before = fs::symlink_status(at);
      fs::path written;
      std::string error;
      ASSERT_TRUE(
          host::WriteShot(folder.frame.view, folder.dir.Path() / "shots", now, written, error))
          << what << ": " << error;
      EXPECT_EQ(written, folder.dir.Path() / "shots" / (stem + c.written)) << what;
      EXPECT_TRUE(IsPng(written)) << what;
      // What was planted is still of its old kind, so it was neither replaced nor removed.
      EXPECT_EQ(int(fs::symlink_status(at).type()), int(before.type())) << what;
      folder.ExpectOutsideUnchanged(what);
    }
  }
}

}  // namespace
