#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/png_file.h"
#include "support/test_machine.h"
#include "sys/huge_memory.h"
#include "tools/mrz/common/verb.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::TestMachine;

const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Outcome {
  int Status = 0;
  std::string Errors;
};

// Runs `mrz font ARGS` as the command line does.
Outcome Mrz(std::vector<std::string> args) {
  CLI::App root{"mrz", "mrz"};
  int status = 0;
  for (auto& verb : mrz::Verbs()) {
    if (verb.Name == "font") verb.Setup(root, status);
  }
  args.insert(args.begin(), {"mrz", "font"});
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  testing::internal::CaptureStderr();
  try {
    root.parse(int(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    status = root.exit(error);
  }
  return {status, testing::internal::GetCapturedStderr()};
}

// The reader's view of a FONT.DAT: loaded with its own LoadFont.
class FontFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gfx::FreeFont();
    std::memset(gfx::FontTable, 0, sizeof gfx::FontTable);
  }
  std::string In(const std::string& name) const { return (pc.Dir.Path() / name).string(); }
  void Load(const std::string& name = "FONT.DAT") { ASSERT_TRUE(gfx::LoadFont(name)); }

  // The rows of the packed image of CODE, read from the glyph block.
  uint32_t GlyphRows(uint8_t code) const {
    const uint8_t* entry =
        sys::HugeReadable(sys::HugePtr{gfx::FontTable[code].Offset + 8, gfx::FontSel}, 2);
    return uint32_t(entry[0] | entry[1] << 8) / 2;
  }

  // The pixels CODE draws, on a bitmap of its own.
  Bytes Drawn(uint8_t code, uint16_t width = 40, uint16_t height = 40) {
    gfx::Bitmap bitmap;
    EXPECT_TRUE(bitmap.Create(width, height));
    bitmap.DrawText(0, 0, std::string(1, char(code)));
    Bytes pixels;
    for (uint16_t y = 0; y < height; ++y) {
      for (uint16_t x = 0; x < width; ++x) pixels.push_back(bitmap.GetPixel(x, y));
    }
    return pixels;
  }

  TestMachine pc;
};

// A small BDF font: 'A' 5 x 7 on the baseline, 'g' with a descender, a space, 'é' by its
// Unicode code point; one more row of ink when TALL.
std::string Bdf(bool tall = false, bool complete = true) {
  std::string font =
      "STARTFONT 2.1\nFONT -test-small\nSIZE 8 75 75\nFONTBOUNDINGBOX 6 10 0 -2\n"
      "STARTPROPERTIES 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
      "CHARS 4\n"
      "STARTCHAR A\nENCODING 65\nDWIDTH 6 0\nBBX 5 7 0 0\nBITMAP\n"
      "20\n50\n88\nF8\n88\n88\n88\nENDCHAR\n"
      "STARTCHAR g\nENCODING 103\nDWIDTH 5 0\nBBX 4 6 0 -2\nBITMAP\n"
      "70\n90\n90\n70\n10\nE0\nENDCHAR\n"
      "STARTCHAR space\nENCODING 32\nDWIDTH 3 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n";
  font += tall ? "STARTCHAR eacute\nENCODING 233\nDWIDTH 5 0\nBBX 4 14 0 0\nBITMAP\n"
                 "20\n40\n00\n60\n90\nF0\n80\n70\n60\n90\nF0\n80\n70\n10\nENDCHAR\n"
               : "STARTCHAR eacute\nENCODING 233\nDWIDTH 5 0\nBBX 4 7 0 0\nBITMAP\n"
                 "20\n40\n60\n90\nF0\n80\n70\nENDCHAR\n";
  if (complete) font += "ENDFONT\n";
  return font;
}

TEST_F(FontFileTest, BitmapFontFromBdf) {
  pc.Dir.WriteFile("small.bdf", Bdf());
  Outcome run = Mrz({In("small.bdf"), "-o", In("FONT.DAT")});
  ASSERT_EQ(run.Status, 0) << run.Errors;
  Load();
  EXPECT_EQ(gfx::TextWidth("A"), 6);
  EXPECT_EQ(gfx::TextWidth("g"), 5);
  EXPECT_EQ(gfx::TextWidth(" "), 3);
  EXPECT_EQ(gfx::TextWidth("\xFF"), 0);  // the hard space: width 0 unless asked
  EXPECT_EQ(gfx::TextWidth("\x82"), 5);  // é at its code page 437 code
  EXPECT_EQ(gfx::TextWidth("\x01"), 0);  // a control-code symbol the font lacks
  for (uint8_t code : {uint8_t('A'), uint8_t('g'), uint8_t(0x82), uint8_t('Z')}) {
    EXPECT_EQ(GlyphRows(code), 15u) << int(code);
  }

  // One colour, and one baseline: A's bottom row is the row above g's descender.
  Bytes a = Drawn('A'), g = Drawn('g');
  auto lastRow = [](const Bytes& pixels) {
    int last = -1;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (pixels[i] != 0) last = int(i / 40);
    }
    return last;
  };
  for (uint8_t pixel : a) EXPECT_TRUE(pixel == 0 || pixel == 255);
  EXPECT_EQ(lastRow(g), lastRow(a) + 2);
  EXPECT_LT(lastRow(g), 15);
  EXPECT_EQ(a[size_t(lastRow(a)) * 40], 255);  // A's left leg, at the pen

  // A character the font lacks is a visible box with an advance, and the tool says so.
  EXPECT_GT(gfx::TextWidth("Z"), 0);
  Bytes box = Drawn('Z');
  EXPECT_NE(std::count(box.begin(), box.end(), 255), 0);
  EXPECT_NE(run.Errors.find("no glyph"), std::string::npos) << run.Errors;
}

TEST_F(FontFileTest, HardSpaceWidthOnRequest) {
  pc.Dir.WriteFile("small.bdf", Bdf());
  ASSERT_EQ(Mrz({In("small.bdf"), "-o", In("FONT.DAT"), "--code255-width", "4"}).Status, 0);
  Load();
  EXPECT_EQ(gfx::TextWidth("\xFF"), 4);
  EXPECT_EQ(Drawn(0xFF), Bytes(size_t(40) * 40, 0));
}

TEST_F(FontFileTest, TallGlyphsAreRefusedUnlessAllowed) {
  pc.Dir.WriteFile("tall.bdf", Bdf(true));
  pc.Dir.WriteFile("FONT.DAT", std::string("old"));
  Outcome refused = Mrz({In("tall.bdf"), "-o", In("FONT.DAT")});
  EXPECT_NE(refused.Status, 0);
  EXPECT_NE(refused.Errors.find("tall.bdf"), std::string::npos) << refused.Errors;
  EXPECT_NE(refused.Errors.find("16 rows"), std::string::npos) << refused.Errors;
  EXPECT_EQ(pc.Dir.ReadFile("FONT.DAT"), Bytes({'o', 'l', 'd'}));  // untouched

  ASSERT_EQ(Mrz({In("tall.bdf"), "-o", In("FONT.DAT"), "--allow-tall"}).Status, 0);
  Load();
  EXPECT_EQ(GlyphRows('A'), 16u);
  gfx::Bitmap line;  // drawn into a 15-row line, the glyph is cut, never a fault
  ASSERT_TRUE(line.Create(20, 15));
  line.DrawText(0, 0, "\x82\x82");
}

// A box of no columns still has its rows of bitmap (empty lines); such a glyph has no ink, so
// the character shows as the box of a missing one.
TEST_F(FontFileTest, BdfGlyphOfNoColumnsIsMissing) {
  std::string font = Bdf(false, false);
  font += "STARTCHAR B\nENCODING 66\nDWIDTH 4 0\nBBX 0 255 0 0\nBITMAP\n";
  for (int row = 0; row < 255; ++row) font += "\n";
  font += "ENDCHAR\nENDFONT\n";
  pc.Dir.WriteFile("empty.bdf", font);
  Outcome run = Mrz({In("empty.bdf"), "-o", In("FONT.DAT")});
  ASSERT_EQ(run.Status, 0) << run.Errors;
  EXPECT_NE(run.Errors.find(" 66"), std::string::npos) << run.Errors;
  Load();
  EXPECT_EQ(Drawn('B'), Drawn('Z'));
}

// A PSF font: 8 x 10 cells, glyph g drawn as a bar at row 2 + g % 7.
Bytes Psf(bool version2, bool withTable) {
  const uint32_t glyphs = version2 && withTable ? 3 : 256, height = 10;  // PSF1 has 256
  Bytes font;
  if (!version2) {
    font = {0x36, 0x04, uint8_t(withTable ? 2 : 0), uint8_t(height)};
  } else {
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) font.push_back(uint8_t(v >> (8 * i)));
    };
    font = {0x72, 0xB5, 0x4A, 0x86};
    put32(0), put32(32), put32(withTable ? 1 : 0), put32(glyphs), put32(height), put32(height);
    put32(8);
  }
  for (uint32_t g = 0; g < glyphs; ++g) {
    for (uint32_t row = 0; row < height; ++row) font.push_back(row == 2 + g % 7 ? 0xFF : 0x00);
  }
  if (withTable) {
    // Glyph 0: space; glyph 1: 'A' and 'Ä' (shared); glyph 2: 'B' and a two-character sequence.
    if (!version2) {
      std::vector<uint16_t> table = {0x20, 0xFFFF, 0x41, 0xC4,  0xFFFF,
                                     0x42, 0xFFFE, 0x41, 0x300, 0xFFFF};
      table.insert(table.end(), glyphs - 3, 0xFFFF);  // the other glyphs stand for nothing
      for (uint16_t v : table) font.push_back(uint8_t(v)), font.push_back(uint8_t(v >> 8));
    } else {
      for (uint8_t b : {0x20, 0xFF, 0x41, 0xC3, 0x84, 0xFF, 0x42, 0xFE, 0x41, 0xCC, 0x80, 0xFF}) {
        font.push_back(b);
      }
    }
  }
  return font;
}

void WriteGzip(const std::filesystem::path& path, const Bytes& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
  gzclose(file);
}

TEST_F(FontFileTest, ConsoleFontsFromPsf) {
  struct Case {
    const char* name;
    bool version2, table, compressed;
  } cases[] = {{"one.psf", false, true, false},
               {"two.psf.gz", true, true, true},
               {"plain.psf.gz", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.compressed) {
      WriteGzip(pc.Dir.Path() / c.name, Psf(c.version2, c.table));
    } else {
      pc.Dir.WriteFile(c.name, Psf(c.version2, c.table));
    }
    Outcome run = Mrz({In(c.name), "-o", In("FONT.DAT")});
    ASSERT_EQ(run.Status, 0) << run.Errors;
    Load();
    EXPECT_EQ(gfx::TextWidth("A"), 8);
    EXPECT_EQ(gfx::TextWidth(" "), 8);
    EXPECT_EQ(GlyphRows('A'), 15u);
    if (c.table) {
      // 'A' and 'Ä' share one glyph; 'B' has its own; the sequence made no entry.
      EXPECT_EQ(gfx::FontTable[uint8_t('A')].Offset, gfx::FontTable[0x8E].Offset);
      EXPECT_NE(gfx::FontTable[uint8_t('A')].Offset, gfx::FontTable[uint8_t('B')].Offset);
      EXPECT_EQ(Drawn('A'), Drawn(0x8E));
    } else {
      // Without a table the glyphs are in code page 437 order: glyph 65 is 'A'.
      EXPECT_NE(Drawn('A'), Drawn('B'));
    }
    gfx::FreeFont();
  }
}

TEST_F(FontFileTest, OutlineFontShadedInFifteenRows) {
  Outcome run = Mrz({DejaVuSans, "-o", In("FONT.DAT")});
  ASSERT_EQ(run.Status, 0) << run.Errors;
  EXPECT_NE(run.Errors.find("rendered at"), std::string::npos) << run.Errors;
  Load();
  std::set<uint8_t> colours;
  for (int code = 33; code < 255; ++code) {
    ASSERT_GT(gfx::FontTable[code].Advance, 0) << code;
    ASSERT_EQ(GlyphRows(uint8_t(code)), 15u) << code;
    for (uint8_t pixel : Drawn(uint8_t(code), 30, 15)) colours.insert(pixel);
  }
  EXPECT_EQ(colours, (std::set<uint8_t>{0, 253, 254, 255}));
  EXPECT_GT(gfx::TextWidth(" "), 0);
  EXPECT_EQ(gfx::TextWidth("\xFF"), 0);
  EXPECT_LT(gfx::TextWidth("i"), gfx::TextWidth("W"));
  // Every glyph drawn in a 15-row line keeps all its ink: nothing reaches below.
  for (int code = 33; code < 255; ++code) {
    Bytes tall = Drawn(uint8_t(code), 30, 30);
    for (size_t i = size_t(30) * 15; i < tall.size(); ++i) ASSERT_EQ(tall[i], 0) << code;
  }
}

TEST_F(FontFileTest, OutlineSizeTooLargeIsRefusedUnlessAllowed) {
  Outcome refused = Mrz({DejaVuSans, "-o", In("FONT.DAT"), "--size", "24"});
  EXPECT_NE(refused.Status, 0);
  EXPECT_NE(refused.Errors.find("DejaVuSans.ttf"), std::string::npos) << refused.Errors;
  EXPECT_FALSE(std::filesystem::exists(In("FONT.DAT")));
  ASSERT_EQ(Mrz({DejaVuSans, "-o", In("FONT.DAT"), "--size", "24", "--allow-tall"}).Status, 0);
  Load();
  EXPECT_GT(GlyphRows('A'), 15u);
}

// A Unicode table that stops inside an entry, or a glyph's list that never ends, refuses the
// font, and so does a PSF2 table that is not UTF-8; each says which.
TEST_F(FontFileTest, DamagedPsfUnicodeTablesAreRefused) {
  const Bytes psf1 = Psf(false, true), psf2 = Psf(true, true);
  Bytes badUtf8 = psf2;
  badUtf8[badUtf8.size() - 8] = 0x41;  // the second byte of 'Ä' (C3 84)
  const struct {
    const char* name;
    Bytes font;
    const char* reason;
  } cases[] = {
      {"half.psf", Bytes(psf1.begin(), psf1.end() - 1), "the Unicode table ends early"},
      {"open.psf", Bytes(psf1.begin(), psf1.end() - 2), "the Unicode table ends early"},
      {"open2.psf", Bytes(psf2.begin(), psf2.end() - 1), "the Unicode table ends early"},
      {"latin1.psf", badUtf8, "the Unicode table is not UTF-8"},
      {"cut2.psf", Bytes(psf2.begin(), psf2.end() - 2), "the Unicode table is not UTF-8"},
  };
  for (const auto& c : cases) {
    pc.Dir.WriteFile(c.name, c.font);
    Outcome run = Mrz({In(c.name), "-o", In("FONT.DAT")});
    EXPECT_NE(run.Status, 0) << c.name;
    EXPECT_NE(run.Errors.find(std::string(c.name) + ": " + c.reason), std::string::npos)
        << run.Errors;
    EXPECT_FALSE(std::filesystem::exists(In("FONT.DAT"))) << c.name;
  }
}

TEST_F(FontFileTest, BadInputIsNamedAndLeavesNoOutput) {
  pc.Dir.WriteFile("cut.bdf", Bdf(false, false));
  pc.Dir.WriteFile("junk.ttf", std::string("this is not a font at all"));
  Bytes shortPsf = Psf(true, true);
  shortPsf.resize(40);
  pc.Dir.WriteFile("short.psf", shortPsf);
  for (const char* name : {"cut.bdf", "junk.ttf", "short.psf", "absent.bdf"}) {
    Outcome run = Mrz({In(name), "-o", In("FONT.DAT")});
    EXPECT_NE(run.Status, 0) << name;
    EXPECT_NE(run.Errors.find(name), std::string::npos) << run.Errors;
  }
  pc.Dir.WriteFile("small.bdf", Bdf());
  Outcome unwritable = Mrz({In("small.bdf"), "-o", In("no-folder/FONT.DAT")});
  EXPECT_NE(unwritable.Status, 0);
  EXPECT_NE(unwritable.Errors.find("no-folder/FONT.DAT"), std::string::npos) << unwritable.Errors;
  // Nothing but the inputs is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pc.Dir.Path()), {}), 4);
}

TEST_F(FontFileTest, PreviewDrawsASpecimenInTheHouseColours) {
  pc.Dir.WriteFile("small.bdf", Bdf());
  ASSERT_EQ(Mrz({In("small.bdf"), "-o", In("FONT.DAT")}).Status, 0);
  Outcome run = Mrz({"--preview", In("FONT.DAT"), "-o", In("specimen.png"), "--scale", "2"});
  ASSERT_EQ(run.Status, 0) << run.Errors;
  gfx::IndexedImage image;
  std::string error;
  ASSERT_TRUE(gfx::ReadIndexedPng(In("specimen.png"), image, error)) << error;
  EXPECT_EQ(image.Width % 2, 0u);
  EXPECT_EQ(image.Palette[0], (gfx::Rgb{0, 0, 0}));
  EXPECT_EQ(image.Palette[255], (gfx::Rgb{255, 255, 255}));
  EXPECT_LT(image.Palette[253].Red, image.Palette[254].Red);
  EXPECT_LT(image.Palette[254].Red, image.Palette[255].Red);
  std::set<uint8_t> used(image.Pixels.begin(), image.Pixels.end());
  EXPECT_TRUE(used.count(255));  // the text
  EXPECT_TRUE(used.count(251));  // the highlighted line

  pc.Dir.WriteFile("BROKEN.DAT", Bytes(100, 0));
  Outcome broken = Mrz({"--preview", In("BROKEN.DAT"), "-o", In("broken.png")});
  EXPECT_NE(broken.Status, 0);
  EXPECT_NE(broken.Errors.find("BROKEN.DAT: damaged"), std::string::npos) << broken.Errors;
  EXPECT_FALSE(std::filesystem::exists(In("broken.png")));
}

TEST(MrzFont, Help) {
  Outcome run = Mrz({"--help"});
  EXPECT_EQ(run.Status, 0);
}

}  // namespace
