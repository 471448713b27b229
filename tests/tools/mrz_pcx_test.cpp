#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/image_file.h"
#include "gfx/png_file.h"
#include "support/test_machine.h"
#include "sys/huge_memory.h"
#include "tools/mrz/palette_house.h"
#include "tools/mrz/pcx_convert.h"
#include "tools/mrz/verb.h"

namespace {

using testing_support::TestMachine;

struct Rgba {
  uint8_t R, G, B, A;
};

void WriteRgbaPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  const std::vector<Rgba>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

// What the reader makes of a picture: its pixels and its 6-bit palette.
struct Loaded {
  uint16_t Width = 0;
  uint16_t Height = 0;
  std::vector<uint8_t> Indices;
  uint8_t Palette[256][3] = {};
};

Loaded LoadAsTheReaderDoes(const std::string& name) {
  Loaded loaded;
  gfx::Bitmap bitmap;
  EXPECT_TRUE(bitmap.LoadImage(name));
  loaded.Width = bitmap.Width;
  loaded.Height = bitmap.Height;
  uint32_t size = uint32_t(bitmap.Width) * bitmap.Height;
  const uint8_t* pixels = sys::HugeReadable(sys::HugePtr{0, bitmap.PixelSel}, size);
  loaded.Indices.assign(pixels, pixels + size);
  gfx::LoadPalette(loaded.Palette, name);
  return loaded;
}

bool Reserved(uint8_t index) { return index != 0 && !mrz::IsArtEntry(index); }

// The reserved entries as the reader's furniture and wave effect expect them.
void ExpectHouseEntries(const uint8_t (&palette)[256][3]) {
  EXPECT_EQ(palette[253][0], 32);
  EXPECT_EQ(palette[254][0], 48);
  EXPECT_EQ(palette[255][0], 63);
  EXPECT_EQ(palette[255][2], 63);
  for (int i = 0; i < 3; ++i) {
    // The highlight ramp is a colour, brightening in the same order as the grey one.
    EXPECT_LT(palette[249 + i][2], palette[249 + i][0]) << 249 + i;
    if (i > 0) {
      EXPECT_GT(palette[249 + i][0], palette[248 + i][0]) << 249 + i;
    }
  }
  EXPECT_EQ(palette[252][0] | palette[252][1] | palette[252][2], 0);
  EXPECT_EQ(palette[63][2], 63);
  for (int n = 0; n < 64; ++n) {
    EXPECT_EQ(palette[64 + n][0], 0);
    EXPECT_EQ(palette[64 + n][2], n);
  }
}

class MrzPcx : public ::testing::Test {
 protected:
  std::string In(const std::string& name) const { return (pc.Dir.Path() / name).string(); }
  bool Make(const std::string& input, const std::string& output,
            std::optional<gfx::Rgb> background = {}) {
    mrz::PcxOptions options;
    options.Input = In(input);
    options.Output = In(output);
    options.Background = background;
    return mrz::MakePcx(options, error, note);
  }
  TestMachine pc;
  std::string error;
  std::string note;
};

TEST_F(MrzPcx, FewColoursComeBackExactly) {
  // Six colours, one of them black (the background) and one half transparent.
  const Rgba colours[] = {{0, 0, 0, 255},     {255, 0, 0, 255},     {0, 200, 40, 255},
                          {16, 32, 255, 255}, {250, 250, 250, 255}, {90, 60, 30, 100}};
  std::vector<Rgba> pixels;
  for (int i = 0; i < 6 * 4; ++i) pixels.push_back(colours[(i * 7 + i / 6) % 6]);
  WriteRgbaPng(In("art.png"), 6, 4, pixels);
  ASSERT_TRUE(Make("art.png", "ART.PCX")) << error;
  EXPECT_EQ(note, "");

  Loaded loaded = LoadAsTheReaderDoes("ART.PCX");
  ASSERT_EQ(loaded.Width, 6);
  ASSERT_EQ(loaded.Height, 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint8_t index = loaded.Indices[i];
    EXPECT_FALSE(Reserved(index)) << i;
    if (pixels[i].A < 128 || (pixels[i].R | pixels[i].G | pixels[i].B) == 0) {
      EXPECT_EQ(index, 0) << i;
      continue;
    }
    EXPECT_EQ(loaded.Palette[index][0], pixels[i].R >> 2) << i;
    EXPECT_EQ(loaded.Palette[index][1], pixels[i].G >> 2) << i;
    EXPECT_EQ(loaded.Palette[index][2], pixels[i].B >> 2) << i;
  }
  EXPECT_EQ(loaded.Palette[0][0] | loaded.Palette[0][1] | loaded.Palette[0][2], 0);
  ExpectHouseEntries(loaded.Palette);
}

TEST_F(MrzPcx, GradientsAreQuantisedIntoTheArtEntries) {
  // 64 x 48 = 3072 colours for 183 entries.
  std::vector<Rgba> pixels;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) pixels.push_back({uint8_t(x * 4), uint8_t(y * 5), 128, 255});
  }
  WriteRgbaPng(In("ramp.png"), 64, 48, pixels);
  ASSERT_TRUE(Make("ramp.png", "RAMP.PCX")) << error;
  Loaded loaded = LoadAsTheReaderDoes("RAMP.PCX");
  ASSERT_EQ(loaded.Indices.size(), pixels.size());
  int worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint8_t index = loaded.Indices[i];
    ASSERT_TRUE(mrz::IsArtEntry(index)) << int(index);
    const uint8_t* shown = loaded.Palette[index];
    worst = std::max({worst, std::abs(shown[0] * 4 - pixels[i].R),
                      std::abs(shown[1] * 4 - pixels[i].G), std::abs(shown[2] * 4 - pixels[i].B)});
  }
  EXPECT_LE(worst, 20);  // the median cut gives 15 here, the 6-bit DAC included
  ExpectHouseEntries(loaded.Palette);
}

TEST_F(MrzPcx, IndexedArtKeepsItsIndicesWhenTheyFit) {
  gfx::PngPalette palette{};
  palette[0] = {10, 20, 30};  // the art's own background
  palette[5] = {200, 100, 0};
  palette[200] = {0, 100, 200};
  palette[70] = {1, 2, 3};  // defined but unused: the wave's entry stays the wave's
  const std::vector<uint8_t> fitting = {0, 5, 200, 5, 200, 0};
  ASSERT_TRUE(gfx::WriteIndexedPng(In("fit.png"), 3, 2, fitting.data(), 3, palette, error));
  ASSERT_TRUE(Make("fit.png", "FIT.PCX")) << error;
  Loaded loaded = LoadAsTheReaderDoes("FIT.PCX");
  // An odd width gets a column of colour 0.
  EXPECT_NE(note.find("odd"), std::string::npos);
  ASSERT_EQ(loaded.Width, 4);
  EXPECT_EQ(loaded.Indices, (std::vector<uint8_t>{0, 5, 200, 0, 5, 200, 0, 0}));
  EXPECT_EQ(loaded.Palette[0][2], 30 >> 2);
  EXPECT_EQ(loaded.Palette[5][0], 200 >> 2);
  EXPECT_EQ(loaded.Palette[200][2], 200 >> 2);
  ExpectHouseEntries(loaded.Palette);

  // Indices in reserved entries are not kept: the colours are fitted anew.
  const std::vector<uint8_t> clashing = {70, 250, 5, 0};
  palette[250] = {255, 255, 0};
  ASSERT_TRUE(gfx::WriteIndexedPng(In("clash.png"), 2, 2, clashing.data(), 2, palette, error));
  ASSERT_TRUE(Make("clash.png", "CLASH.PCX", gfx::Rgb{10, 20, 30})) << error;
  loaded = LoadAsTheReaderDoes("CLASH.PCX");
  ASSERT_EQ(loaded.Indices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(Reserved(loaded.Indices[i])) << i;
    const gfx::Rgb& wanted = palette[clashing[i]];
    EXPECT_EQ(loaded.Palette[loaded.Indices[i]][0], wanted.Red >> 2) << i;
    EXPECT_EQ(loaded.Palette[loaded.Indices[i]][1], wanted.Green >> 2) << i;
  }
  EXPECT_EQ(loaded.Indices[3], 0);  // the background colour given
}

TEST_F(MrzPcx, TheDemoPicturesFitTheirPlaces) {
  struct Case {
    const char* art;
    const char* picture;
    uint16_t maxWidth, maxHeight;
  } cases[] = {
      // The title sits at row 20 and must end above the working area from row 120.
      {"title.png", "marziple.pcx", 640, 100},
      {"credits.png", "CREDITS.PCX", 640, 480},
  };
  for (const Case& c : cases) {
    mrz::PcxOptions options;
    options.Input = std::string(MARZIPLEX_SOURCE_DIR) + "/demo/art/" + c.art;
    options.Output = In(c.picture);
    ASSERT_TRUE(mrz::MakePcx(options, error, note)) << error;
    Loaded loaded = LoadAsTheReaderDoes(c.picture);
    EXPECT_LE(loaded.Width, c.maxWidth) << c.art;
    EXPECT_LE(loaded.Height, c.maxHeight) << c.art;
    for (uint8_t index : loaded.Indices) ASSERT_FALSE(Reserved(index)) << c.art;
    ExpectHouseEntries(loaded.Palette);
  }
}

TEST_F(MrzPcx, PaletteOnlyWritesARawPalette) {
  WriteRgbaPng(In("art.png"), 2, 1, {{255, 0, 0, 255}, {0, 0, 0, 0}});
  mrz::PcxOptions options;
  options.Input = In("art.png");
  options.Output = In("ART.PAL");
  options.PaletteOnly = true;
  ASSERT_TRUE(mrz::MakePcx(options, error, note)) << error;
  EXPECT_EQ(std::filesystem::file_size(In("ART.PAL")), 768u);
  uint8_t palette[256][3] = {};
  gfx::LoadPalette(palette, "ART.PAL");
  EXPECT_EQ(palette[1][0], 63);  // the first art entry
  ExpectHouseEntries(palette);
}

TEST_F(MrzPcx, RefusesBadInputAndLeavesNoOutput) {
  pc.Dir.WriteFile("text.png", std::string("not a picture at all"));
  WriteRgbaPng(In("tall.png"), 1, 1201, std::vector<Rgba>(1201, {9, 9, 9, 255}));
  WriteRgbaPng(In("fine.png"), 2, 2, std::vector<Rgba>(4, {9, 9, 9, 255}));
  struct Case {
    const char* input;
    std::string output;
    const char* named;  // the file the message names
  } cases[] = {
      {"text.png", "OUT.PCX", "text.png"},
      {"missing.png", "OUT.PCX", "missing.png"},
      {"tall.png", "OUT.PCX", "tall.png"},
      {"fine.png", "no/such/folder/OUT.PCX", "OUT.PCX"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(Make(c.input, c.output)) << c.input;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  for (const auto& entry : std::filesystem::directory_iterator(pc.Dir.Path())) {
    EXPECT_EQ(entry.path().string().find("OUT.PCX"), std::string::npos) << entry.path();
  }
}

TEST_F(MrzPcx, CommandLine) {
  WriteRgbaPng(In("art.png"), 2, 2, std::vector<Rgba>(4, {200, 10, 10, 255}));
  struct Case {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"pcx", In("art.png"), "-o", In("ART.PCX"), "--background", "#102030"}, 0},
      {{"pcx", In("art.png"), "-o", In("BAD.PCX"), "--background", "red"}, 2},
  };
  for (const Case& c : cases) {
    CLI::App cli{"mrz"};
    int status = 0;
    for (auto& verb : mrz::Verbs()) verb.Setup(cli, status);
    std::vector<std::string> reversed(c.arguments.rbegin(), c.arguments.rend());
    cli.parse(reversed);
    EXPECT_EQ(status, c.status) << c.arguments.back();
  }
  Loaded loaded = LoadAsTheReaderDoes("ART.PCX");
  EXPECT_EQ(loaded.Palette[0][0], 0x10 >> 2);
  EXPECT_EQ(loaded.Palette[0][2], 0x30 >> 2);
  EXPECT_FALSE(std::filesystem::exists(In("BAD.PCX")));
}

}  // namespace
