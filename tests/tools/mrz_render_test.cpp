// mrz render against the reader itself: the pages and menus it writes are the headless reader's
// screenshots, pixel for pixel, inside the text window and the menu's frame, in two modes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/furniture.h"
#include "gfx/png_file.h"
#include "host/reader.h"
#include "support/pixel_compare.h"
#include "support/test_machine.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/export/export_render.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

namespace fs = std::filesystem;

using testing_support::BuildDir;

// The viewer's text window starts at (5, SaveTop - 5); SaveTop is the screen's height less the
// reader buffer's.
constexpr int WindowLeft = 5;

gfx::IndexedImage Png(const fs::path& path) {
  gfx::IndexedImage image;
  std::string error;
  EXPECT_TRUE(gfx::ReadIndexedPng(path.string(), image, error)) << error;
  return image;
}

// The part of a shot at (left, top) of the size of picture, highlighted entries unmarked.
std::vector<uint8_t> Cut(const gfx::IndexedImage& shot, int left, int top,
                         const gfx::IndexedImage& picture) {
  std::vector<uint8_t> pixels;
  for (uint32_t y = 0; y < picture.Height; ++y) {
    for (uint32_t x = 0; x < picture.Width; ++x) {
      uint8_t p = shot.Pixels[(size_t(top) + y) * shot.Width + size_t(left) + x];
      bool marked = p >= app::StripeColor - app::HighlightShift &&
                    p <= app::CornerColor - app::HighlightShift;
      pixels.push_back(marked ? uint8_t(p + app::HighlightShift) : p);
    }
  }
  return pixels;
}

// The rendered picture is what the shot shows at (left, top).
testing::AssertionResult SameAsShown(const gfx::IndexedImage& rendered,
                                     const gfx::IndexedImage& shot, int left, int top) {
  std::vector<uint8_t> shown = Cut(shot, left, top, rendered);
  return testing_support::SamePixels(
      testing_support::ViewOf(rendered.Pixels, rendered.Width, rendered.Palette, uint32_t(left),
                              uint32_t(top)),
      testing_support::ViewOf(shown, rendered.Width, shot.Palette, uint32_t(left), uint32_t(top)));
}

// Paragraphs of varied lengths, long enough for several pages in every mode.
std::string LongArticle() {
  std::string text;
  const char* words[] = {"disk", "magazine", "floppy", "reader", "a", "of", "pixel", "palette"};
  for (int p = 0; p < 70; ++p) {
    for (int w = 0; w < 5 + p * 7 % 40; ++w) text += std::string(words[(p + w) % 8]) + " ";
    text += "\n\n";
  }
  return text;
}

class RenderAgainstReader : public ::testing::TestWithParam<int> {};

TEST_P(RenderAgainstReader, PagesAndMenuEqualTheReadersScreen) {
  const int mode = GetParam();
  testing_support::TempDir dir;
  for (const char* name : {"FONT.DAT", "marziple.pcx"}) {
    fs::copy_file(BuildDir() / "demo" / name, dir.Path() / name);
  }
  dir.WriteFile("long.txt", LongArticle());
  dir.WriteFile("issue.toml", std::string(R"(
left = 40
top = 155
[[article]]
title = "Long"
file = "long.txt"
[[menu]]
entries = [ { text = "Read the long one", article = 0 }, { separator = true },
            { text = "About", about = true } ]
)"));
  mrz::IssueContent content = mrz::ReadManifest(dir.Path() / "issue.toml", "ISSUE001.MRZ").Content;
  dir.WriteFile("ISSUE001.MRZ", mrz::IssueFileBytes(content));
  std::vector<uint8_t> index(999, 0);
  index[0] = 1;
  dir.WriteFile("MRZ.IDX", index);

  mrz::RenderOptions options;
  options.Mode = uint16_t(mode);
  fs::path out = dir.Path() / "out";
  mrz::RenderCounts counts = mrz::RenderIssue(dir.Path() / "ISSUE001.MRZ", options, out);
  ASSERT_GE(counts.Pages, 3);
  EXPECT_EQ(counts.Menus, 1);

  // The reader: menu 0, the article, then Page Down through every page.
  std::string keys = "Enter shot:" + (dir.Path() / "menu.png").string() + " Enter";
  for (int page = 1; page <= counts.Pages; ++page) {
    keys += " shot:" + (dir.Path() / ("page-" + std::to_string(page) + ".png")).string() + " PgDn";
  }
  host::ReaderOptions reader;
  reader.Headless = true;
  reader.Directory = dir.Path();
  reader.Keys = keys;
  if (mode != 0x101) reader.Parameters = {"$" + std::to_string(mode - 0x100 + 100)};
  testing::internal::CaptureStdout();
  ASSERT_EQ(host::RunReader(reader), 0);
  testing::internal::GetCapturedStdout();

  for (int page = 1; page <= counts.Pages; ++page) {
    char name[40];
    std::snprintf(name, sizeof name, "article-00-page-%03d.png", page);
    gfx::IndexedImage rendered = Png(out / "ISSUE001" / name);
    gfx::IndexedImage shot = Png(dir.Path() / ("page-" + std::to_string(page) + ".png"));
    int width = 0, height = 0;
    ASSERT_TRUE(mrz::ModeSize(uint16_t(mode), width, height));
    ASSERT_EQ(shot.Width, uint32_t(width));
    EXPECT_EQ(rendered.Width, uint32_t(width - 11));
    EXPECT_EQ(rendered.Height, uint32_t((height - 141) / 15 * 15));
    int windowTop = height - int(rendered.Height) - 5;
    EXPECT_TRUE(SameAsShown(rendered, shot, WindowLeft, windowTop)) << name;
    EXPECT_EQ(rendered.Palette, shot.Palette);
  }
  gfx::IndexedImage menu = Png(out / "ISSUE001" / "menu-00.png");
  EXPECT_TRUE(SameAsShown(menu, Png(dir.Path() / "menu.png"), 40, 155));

  // One page of one article: that file alone, the same picture; a page past the end and an
  // article the issue lacks are both refused.
  fs::path one = dir.Path() / "one";
  options.Article = 0;
  options.Page = 2;
  mrz::RenderCounts single = mrz::RenderIssue(dir.Path() / "ISSUE001.MRZ", options, one);
  EXPECT_EQ(single.Pages, 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(one / "ISSUE001"), fs::directory_iterator{}), 1);
  EXPECT_TRUE(testing_support::SamePixels(
      testing_support::ViewOf(Png(out / "ISSUE001" / "article-00-page-002.png")),
      testing_support::ViewOf(Png(one / "ISSUE001" / "article-00-page-002.png"))));
  options.Page = 999;
  EXPECT_THROW(mrz::RenderIssue(dir.Path() / "ISSUE001.MRZ", options, one), mrz::InputError);
  options.Article = 5;
  EXPECT_THROW(mrz::RenderIssue(dir.Path() / "ISSUE001.MRZ", options, one), mrz::InputError);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderAgainstReader, ::testing::Values(0x101, 0x107));

}  // namespace
