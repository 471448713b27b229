/*
 * Turns small PNG pictures into PCX files or raw palettes and loads them back through the gfx
 * code, comparing indices and colours with the art. The palette is split between colour 0 for the
 * background, entries open to art, and reserved entries with set colours; the checks on converted
 * pictures turn on that split. Tests write their input into the fixture's folder by full path, run
 * the conversion, then load the result by its bare name. Error and note texts are shared fixture
 * members, so they carry over from one conversion to the next within a test.
 */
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
#include "tools/mrz/common/verb.h"
#include "tools/mrz/picture/palette_house.h"
#include "tools/mrz/picture/pcx_convert.h"

namespace {

using testing_support::TestMachine;

// Four bytes in the order PNG_FORMAT_RGBA names. A vector of these is handed to libpng as raw
// pixel memory, so the fields must not be reordered or widened.
struct Rgba {
  uint8_t R, G, B, A;
};

// The vector must hold width times height pixels, row by row; the stride of 0 tells libpng that
// the rows follow each other without gaps. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void WriteRgbaPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  const std::vector<Rgba>& pixels) {
  // libpng wants the structure zeroed and its version set before the first call.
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

// EXPECT is used because ASSERT cannot leave a function that returns a value. A failed load is
// thus recorded, but the lines after it still run.
Loaded LoadAsTheReaderDoes(const std::string& name) {
  Loaded loaded;
  gfx::Bitmap bitmap;
  EXPECT_TRUE(bitmap.LoadImage(name));
  loaded.Width = bitmap.Width;
  loaded.Height = bitmap.Height;
  // Counted in 32 bits: a 640 by 480 picture has 307200 pixels, more than 16 bits can hold.
  uint32_t size = uint32_t(bitmap.Width) * bitmap.Height;
  // The pointer leads into the bitmap's own pixel block, so the indices are copied out before the
  // bitmap goes out of scope.
  const uint8_t* pixels = sys::HugeReadable(sys::HugePtr{0, bitmap.PixelSel}, size);
  loaded.Indices.assign(pixels, pixels + size);
  gfx::LoadPalette(loaded.Palette, name);
  return loaded;
}

// Colour 0 is not reserved, as background pixels use it. Index 70, for example, is neither 0 nor
// open to art, so it counts as reserved.
bool Reserved(uint8_t index) { return index != 0 && !mrz::IsArtEntry(index); }

// The reserved entries as the reader's furniture and wave effect expect them.
void ExpectHouseEntries(const uint8_t (&palette)[256][3]) {
  // The entries checked here are 63 to 127 and 249 to 255, 72 in all. With colour 0 that makes 73,
  // which leaves 183 of the 256 for art.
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
  // The three channels joined by OR give 0 only if each of them is 0, so entry 252 must be pure
  // black.
  EXPECT_EQ(palette[252][0] | palette[252][1] | palette[252][2], 0);
  EXPECT_EQ(palette[63][2], 63);
  // Entries 64 to 127 form a ramp whose blue equals the offset: entry 64 has 0, entry 127 has 63,
  // the top of the 6-bit range.
  for (int n = 0; n < 64; ++n) {
    EXPECT_EQ(palette[64 + n][0], 0);
    EXPECT_EQ(palette[64 + n][2], n);
  }
}

class MrzPcx : public ::testing::Test {
 protected:
  // Gives the full path that the converter and the PNG writers need. The gfx loaders get the bare
  // name instead.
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
  // As 7 leaves 1 when divided by 6, the colour number is the column plus the row, modulo 6. Row 0
  // starts with colour 0 and row 1 with colour 1, so each row holds all six colours, shifted by
  // one.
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
    // Alpha below 128 counts as transparent, so the last colour with its 100 must come out as
    // background, just like black.
    if (pixels[i].A < 128 || (pixels[i].R | pixels[i].G | pixels[i].B) == 0) {
      EXPECT_EQ(index, 0) << i;
      continue;
    }
    // The palette has 6 bits a channel, so the lowest two bits of the art are dropped: 200 becomes
    // 50 and 250 becomes 62.
    EXPECT_EQ(loaded.Palette[index][0], pixels[i].R >> 2) << i;
    EXPECT_EQ(loaded.Palette[index][1], pixels[i].G >> 2) << i;
    EXPECT_EQ(loaded.Palette[index][2], pixels[i].B >> 2) << i;
  }
  EXPECT_EQ(loaded.Palette[0][0] | loaded.Palette[0][1] | loaded.Palette[0][2], 0);
  ExpectHouseEntries(loaded.Palette);
}

TEST_F(MrzPcx, GradientsAreQuantisedIntoTheArtEntries) {
  // 64 x 48 = 3072 colours for 183 entries, with a transparent top row and a black (the
  // background's) left column, which come out as 0 whether dithered or not.
  const uint32_t width = 64, height = 48;
  std::vector<Rgba> pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The column is tested first, so the corner pixel is opaque black. The products stay within
      // a byte: at most 63 * 4 = 252 and 47 * 5 = 235.
      pixels.push_back(x == 0   ? Rgba{0, 0, 0, 255}
                       : y == 0 ? Rgba{uint8_t(x * 4), 90, 90, 60}
                                : Rgba{uint8_t(x * 4), uint8_t(y * 5), 128, 255});
    }
  }
  WriteRgbaPng(In("ramp.png"), width, height, pixels);
  // Signed difference between the colour shown and the art, on the 8-bit scale. The sign matters
  // for the block mean, where errors in opposite directions cancel. Green 235 is at best shown as
  // 58 * 4 = 232, an error of -3.
  auto shownMinusArt = [&](const Loaded& loaded, size_t i, int channel) {
    const uint8_t art[3] = {pixels[i].R, pixels[i].G, pixels[i].B};
    return loaded.Palette[loaded.Indices[i]][channel] * 4 - art[channel];
  };
  // The worst error of a pixel, and of the mean colour of 4 x 4 blocks (what the eye sees).
  struct Errors {
    int Pixel = 0;
    double Block = 0;
  };
  auto errorsOf = [&](const Loaded& loaded) {
    Errors errors;
    // Starts at 1 because row 0 and column 0 become background, whose distance from the art says
    // nothing about the fitting.
    for (uint32_t y = 1; y < height; ++y) {
      for (uint32_t x = 1; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          errors.Pixel = std::max(errors.Pixel, std::abs(shownMinusArt(loaded, y * width + x, c)));
        }
      }
    }
    // The first block starts at 4, the first multiple of 4 clear of the background row and column.
    // Both sizes are multiples of 4, so no block runs past the edge.
    for (uint32_t by = 4; by < height; by += 4) {
      for (uint32_t bx = 4; bx < width; bx += 4) {
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          for (uint32_t i = 0; i < 16; ++i) {
            // i walks the block row by row: i = 6 is row 1, column 2 of the block.
            sum += shownMinusArt(loaded, (by + i / 4) * width + bx + i % 4, c);
          }
          errors.Block = std::max(errors.Block, std::abs(sum / 16));
        }
      }
    }
    return errors;
  };

  Errors found[2];
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "nearest colour");
    // Filled by position, so the order of the fields in PcxOptions matters here. Both rounds write
    // the same RAMP.PCX, so each result must be loaded before the next round.
    mrz::PcxOptions options{In("ramp.png"), In("RAMP.PCX"), false, std::nullopt, dither};
    ASSERT_TRUE(mrz::MakePcx(options, error, note)) << error;
    Loaded loaded = LoadAsTheReaderDoes("RAMP.PCX");
    ASSERT_EQ(loaded.Indices.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      uint8_t index = loaded.Indices[i];
      // The top row and the left column, in terms of the flat pixel number.
      if (i < width || i % width == 0) {
        ASSERT_EQ(index, 0) << i;
      } else {
        ASSERT_TRUE(mrz::IsArtEntry(index)) << int(index);
      }
    }
    // The flag serves as the index: 0 holds the nearest colour result, 1 the dithered one.
    found[dither] = errorsOf(loaded);
    ExpectHouseEntries(loaded.Palette);
  }
  // Nearest colours: 15 at worst here, the 6-bit DAC included. Dithering trades the error of
  // single pixels for a truer mean (4.5 against 6.5 here).
  EXPECT_LE(found[false].Pixel, 20);
  EXPECT_LT(found[true].Block, found[false].Block);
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
  // The padding goes at the right end of each row: 0, 5, 200 becomes 0, 5, 200, 0, and 5, 200, 0
  // becomes 5, 200, 0, 0.
  EXPECT_EQ(loaded.Indices, (std::vector<uint8_t>{0, 5, 200, 0, 5, 200, 0, 0}));
  EXPECT_EQ(loaded.Palette[0][2], 30 >> 2);
  EXPECT_EQ(loaded.Palette[5][0], 200 >> 2);
  EXPECT_EQ(loaded.Palette[200][2], 200 >> 2);
  // Includes entry 70, where the ramp needs blue 6. The art's own blue of 3 would have given 0
  // there.
  ExpectHouseEntries(loaded.Palette);

  // Indices in reserved entries are not kept: the colours are fitted anew.
  const std::vector<uint8_t> clashing = {70, 250, 5, 0};
  palette[250] = {255, 255, 0};
  ASSERT_TRUE(gfx::WriteIndexedPng(In("clash.png"), 2, 2, clashing.data(), 2, palette, error));
  // The background passed equals palette entry 0, the colour of the last pixel, which therefore
  // has to map to colour 0.
  ASSERT_TRUE(Make("clash.png", "CLASH.PCX", gfx::Rgb{10, 20, 30})) << error;
  loaded = LoadAsTheReaderDoes("CLASH.PCX");
  ASSERT_EQ(loaded.Indices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(Reserved(loaded.Indices[i])) << i;
    // The wanted colour is looked up by the old index and the shown one by the new index, so the
    // test compares colours and leaves the new numbering open.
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
    // ASSERT stops at the first bad pixel, where EXPECT could report thousands.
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
  // 256 entries of three bytes each.
  EXPECT_EQ(std::filesystem::file_size(In("ART.PAL")), 768u);
  uint8_t palette[256][3] = {};
  gfx::LoadPalette(palette, "ART.PAL");
  // Full red 255 drops to 63 in 6 bits. The transparent pixel needs no entry of its own, as it
  // uses colour 0.
  EXPECT_EQ(palette[1][0], 63);  // the first art entry
  ExpectHouseEntries(palette);
}

TEST_F(MrzPcx, RefusesBadInputAndLeavesNoOutput) {
  pc.Dir.WriteFile("text.png", std::string("not a picture at all"));
  WriteRgbaPng(In("tall.png"), 1, 1201, std::vector<Rgba>(1201, {9, 9, 9, 255}));
  WriteRgbaPng(In("fine.png"), 2, 2, std::vector<Rgba>(4, {9, 9, 9, 255}));
  // Pictures cut short in their pixel data: libpng's error ends the read, not the tool.
  std::vector<Rgba> noise(64 * 64);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = {uint8_t(i * 7), uint8_t(i * 13), 5, 255};
  WriteRgbaPng(In("cut.png"), 64, 64, noise);
  std::vector<uint8_t> indices(128 * 128);
  uint32_t random = 1;
  // A generator with a fixed seed, so the picture is the same on each run; the unsigned product
  // wraps by rule. The first index is 198. Such noise hardly compresses, which keeps the pixel
  // data long enough for the cut at half the file to fall inside it.
  for (uint8_t& index : indices) index = uint8_t((random = random * 1103515245 + 12345) >> 16);
  ASSERT_TRUE(gfx::WriteIndexedPng(In("cut-indexed.png"), 128, 128, indices.data(), 128,
                                   gfx::PngPalette{}, error));
  for (const char* name : {"cut.png", "cut-indexed.png"}) {
    std::vector<uint8_t> bytes = pc.Dir.ReadFile(name);
    bytes.resize(bytes.size() / 2);
    pc.Dir.WriteFile(name, bytes);
  }
  struct Case {
    const char* input;
    std::string output;
    const char* named;  // the file the message names
  } cases[] = {
      {"text.png", "OUT.PCX", "text.png"},
      {"missing.png", "OUT.PCX", "missing.png"},
      {"tall.png", "OUT.PCX", "tall.png"},
      {"fine.png", "no/such/folder/OUT.PCX", "OUT.PCX"},
      {"cut.png", "OUT.PCX", "cut.png: damaged PNG file"},
      {"cut-indexed.png", "OUT.PCX", "cut-indexed.png: damaged PNG file"},
  };
  for (const Case& c : cases) {
    // Emptied so that the message of an earlier case cannot satisfy this one.
    error.clear();
    EXPECT_FALSE(Make(c.input, c.output)) << c.input;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
  // The search is for a part of the path, so a leftover with a longer name around OUT.PCX would be
  // found too.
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
      {{"pcx", In("art.png"), "-o", In("DITHERED.PCX"), "--dither"}, 0},
      {{"pcx", In("art.png"), "-o", In("BAD.PCX"), "--background", "red"}, mrz::UsageError},
  };
  for (const Case& c : cases) {
    CLI::App cli{"mrz"};
    int status = 0;
    // Each verb registers itself with the parser and reports its result through status, so status
    // must outlive the parse. Parser and status are new for each case, and nothing carries over.
    for (auto& verb : mrz::Verbs()) verb.Setup(cli, status);
    // CLI11 takes a vector of arguments from its end, so the list has to be handed over backwards.
    std::vector<std::string> reversed(c.arguments.rbegin(), c.arguments.rend());
    cli.parse(reversed);
    EXPECT_EQ(status, c.status) << c.arguments.back();
  }
  Loaded loaded = LoadAsTheReaderDoes("ART.PCX");
  // The background #102030 becomes colour 0 in 6 bits: 0x10 gives 4 and 0x30 gives 12.
  EXPECT_EQ(loaded.Palette[0][0], 0x10 >> 2);
  EXPECT_EQ(loaded.Palette[0][2], 0x30 >> 2);
  EXPECT_FALSE(std::filesystem::exists(In("BAD.PCX")));
}

}  // namespace
