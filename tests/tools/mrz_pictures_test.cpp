// The warnings an author gets about the magazine's two pictures: a title picture the reader
// would cut off (from mrz pcx as it is made, from mrz info beside an issue) and a Credits entry
// in a folder without the credits picture.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/mrz_run.h"
#include "support/test_machine.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Mrz;
using testing_support::MrzRun;
using testing_support::TempDir;

// One byte a pixel, all of the same grey, because only the size matters to these tests. A failed
// ASSERT returns from this helper alone, not from the test that called it.
void WriteGreyPng(const fs::path& path, uint32_t width, uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  // One factor is widened first, so the product is computed in size_t and not in 32 bits.
  std::vector<uint8_t> pixels(size_t(width) * height, 200);
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

// A picture drawn from row 20 with 120 rows ends at row 139 and draws no warning; with 121 rows it
// reaches row 140 and does. The output names differ in case to show that the title picture is
// known by its name in any spelling.
TEST(TitlePicture, PcxWarnsOfATitleTheReaderCutsOff) {
  TempDir dir;
  struct Case {
    uint32_t width, height;
    const char* output;
    const char* warning;  // "" for none
  } cases[] = {
      {640, 300, "marziple.pcx", "640x300: drawn from row 20, it reaches into the article window"},
      {640, 120, "MARZIPLE.PCX", ""},  // rows 20 to 139: whole on every screen
      {640, 121, "Marziple.pcx", "640x121: drawn from row 20"},
      {700, 100, "marziple.pcx", "700x100: wider than the 640-pixel screen"},
      {640, 300, "CREDITS.PCX", ""},  // the credits picture may fill the screen
  };
  for (const Case& c : cases) {
    WriteGreyPng(dir.Path() / "art.png", c.width, c.height);
    MrzRun run =
        Mrz({"pcx", (dir.Path() / "art.png").string(), "-o", (dir.Path() / c.output).string()});
    // A warning leaves the exit status at 0: the picture is still made.
    EXPECT_EQ(run.Status, 0) << run.Err;
    if (*c.warning == 0) {
      EXPECT_FALSE(Contains(run.Err, "warning")) << run.Err;
    } else {
      // The message has to repeat the output name as it was typed, followed by the picture's size.
      EXPECT_TRUE(
          Contains(run.Err, std::string(c.output) + ": warning: the title picture is " + c.warning))
          << run.Err;
    }
    // The spellings are separate files where case counts, so the output is removed to keep one
    // title picture from lying beside the next.
    fs::remove(dir.Path() / c.output);
  }
}

TEST(FolderPictures, InfoWarnsOfAMissingCreditsPictureAndAnOversizedTitle) {
  TempDir dir;
  dir.WriteFile("a.txt", "Text.");
  // The second menu entry is the one that calls for a credits picture; without it the info verb
  // would have nothing to miss.
  dir.WriteFile("issue.toml",
                "left = 1\ntop = 1\n[[article]]\ntitle = \"t\"\nfile = \"a.txt\"\n"
                "[[menu]]\nentries = [{ text = \"Read\", article = 0 },"
                "{ text = \"Credits\", credits = true }]\n");
  const std::string issue = (dir.Path() / "ISSUE001.MRZ").string();
  ASSERT_EQ(Mrz({"pack", (dir.Path() / "issue.toml").string(), "-o", issue}).Status, 0);
  const std::string credits = "a menu has a Credits entry but there is no CREDITS.PCX";
  const std::string title = "the title picture is 640x300";

  // First run, with no pictures in the folder: the absent credits picture is reported, the absent
  // title picture is not.
  MrzRun bare = Mrz({"info", issue});
  EXPECT_EQ(bare.Status, 0);
  EXPECT_TRUE(Contains(bare.Out, "warning: the folder ")) << bare.Out;
  EXPECT_TRUE(Contains(bare.Out, credits)) << bare.Out;
  EXPECT_FALSE(Contains(bare.Out, "title picture")) << bare.Out;

  // The same 640x300 art serves as both pictures. It is too tall for a title but draws no
  // complaint as credits, so the second run must warn of the title alone.
  WriteGreyPng(dir.Path() / "art.png", 640, 300);
  ASSERT_EQ(
      Mrz({"pcx", (dir.Path() / "art.png").string(), "-o", (dir.Path() / "credits.pcx").string()})
          .Status,
      0);
  ASSERT_EQ(
      Mrz({"pcx", (dir.Path() / "art.png").string(), "-o", (dir.Path() / "Marziple.PCX").string()})
          .Status,
      0);
  // Warnings are part of the output in JSON form too, so the same fragments are looked for there.
  MrzRun pictured = Mrz({"info", "--json", issue});
  EXPECT_EQ(pictured.Status, 0);
  EXPECT_FALSE(Contains(pictured.Out, credits)) << pictured.Out;  // found in any case
  EXPECT_TRUE(Contains(pictured.Out, title)) << pictured.Out;
}

}  // namespace
