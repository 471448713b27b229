#include "gfx/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/packed_image.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::ExitStatusOf;
using testing_support::TestMachine;

// A font file made in the test: the 2048-byte table and a glyph block.
struct FontFile {
  struct Entry {
    uint32_t Offset = 0;
    uint16_t Advance = 0;
  };
  Entry Table[256];
  Bytes Glyphs;

  // A glyph of width x height pixels, all of one colour, appended to the block.
  uint32_t AddGlyph(uint32_t width, uint32_t height, uint8_t colour) {
    Bytes pixels(width * height, colour);
    return AddPacked(gfx::PackPixels(pixels.data(), width, height, width));
  }
  uint32_t AddPacked(const Bytes& packed) {
    uint32_t offset = uint32_t(Glyphs.size());
    Glyphs.insert(Glyphs.end(), packed.begin(), packed.end());
    return offset;
  }
  void Set(uint8_t code, uint32_t offset, uint16_t advance) { Table[code] = {offset, advance}; }

  Bytes File() const {
    Bytes bytes(2048, 0);
    for (int k = 0; k < 256; ++k) {
      uint8_t* entry = &bytes[8 * k];
      for (int i = 0; i < 4; ++i) entry[i] = uint8_t(Table[k].Offset >> (8 * i));
      entry[4] = uint8_t(Table[k].Advance);
      entry[5] = uint8_t(Table[k].Advance >> 8);
    }
    bytes.insert(bytes.end(), Glyphs.begin(), Glyphs.end());
    return bytes;
  }
};

// Records where DrawText puts its glyphs, and draws them.
class GlyphRecorder : public gfx::Bitmap {
 public:
  struct Put {
    uint16_t X, Y;
    uint32_t Offset;
    bool operator==(const Put&) const = default;
    friend void PrintTo(const Put& put, std::ostream* os) {
      *os << "glyph at offset " << put.Offset << " put at (" << put.X << ", " << put.Y << ")";
    }
  };
  std::vector<Put> Puts;
  void PutPacked(uint16_t x, uint16_t y, sys::HugePtr source) override {
    Puts.push_back({x, y, source.Offset});
    Bitmap::PutPacked(x, y, source);
  }
};

class FontTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gfx::FreeFont();
    std::memset(gfx::FontTable, 0, sizeof gfx::FontTable);
  }
  void Install(const FontFile& font) {
    pc.Dir.WriteFile("FONT.DAT", font.File());
    ASSERT_TRUE(gfx::LoadFont("FONT.DAT"));
  }
  TestMachine pc;
};

using Put = GlyphRecorder::Put;

TEST_F(FontTest, AdvanceWidthsAndTheCharactersNeverDrawn) {
  FontFile font;
  uint32_t a = font.AddGlyph(3, 4, 255);  // the first glyph: offset 0, counted from byte 2048
  uint32_t b = font.AddGlyph(2, 2, 254);
  EXPECT_EQ(a, 0u);
  font.Set('A', a, 7);
  font.Set('B', b, 5);
  font.Set(' ', a, 4);  // a space is never drawn, whatever its entry
  font.Set(255, a, 6);  // nor is code 255
  font.Set('z', b, 0);  // width 0: neither drawn nor advancing
  Install(font);

  EXPECT_EQ(gfx::TextWidth(""), 0);
  EXPECT_EQ(gfx::TextWidth("  "), 8);
  EXPECT_EQ(gfx::TextWidth("AB \xFFz"), 7 + 5 + 4 + 6);

  GlyphRecorder bitmap;
  ASSERT_TRUE(bitmap.Create(60, 20));
  bitmap.DrawText(10, 3, "  ");
  EXPECT_TRUE(bitmap.Puts.empty());
  bitmap.DrawText(10, 3, "AB");
  EXPECT_EQ(bitmap.Puts, (std::vector<Put>{{10, 3, a}, {17, 3, b}}));
  bitmap.Puts.clear();
  bitmap.DrawText(10, 3, "A\xFFzB A");
  EXPECT_EQ(bitmap.Puts, (std::vector<Put>{{10, 3, a}, {23, 3, b}, {32, 3, a}}));

  // The first glyph's pixels, from the start of the glyph block.
  gfx::Bitmap plain;
  ASSERT_TRUE(plain.Create(20, 10));
  plain.DrawText(1, 2, "A");
  for (uint16_t y = 0; y < 10; ++y) {
    for (uint16_t x = 0; x < 20; ++x) {
      bool inside = x >= 1 && x < 4 && y >= 2 && y < 6;
      ASSERT_EQ(plain.GetPixel(x, y), inside ? 255 : 0) << x << "," << y;
    }
  }
}

TEST_F(FontTest, SharedGlyphsDrawTheSameImage) {
  FontFile font;
  Bytes pixels = {0, 9, 9, 0, 9, 0};
  uint32_t shared = font.AddPacked(gfx::PackPixels(pixels.data(), 3, 2, 3));
  font.Set('a', shared, 3);
  font.Set(0xE4, shared, 3);
  Install(font);
  gfx::Bitmap first, second;
  ASSERT_TRUE(first.Create(3, 2));
  ASSERT_TRUE(second.Create(3, 2));
  first.DrawText(0, 0, "a");
  second.DrawText(0, 0, "\xE4");
  for (uint16_t y = 0; y < 2; ++y) {
    for (uint16_t x = 0; x < 3; ++x) {
      EXPECT_EQ(first.GetPixel(x, y), pixels[y * 3 + x]);
      EXPECT_EQ(second.GetPixel(x, y), pixels[y * 3 + x]);
    }
  }
}

TEST_F(FontTest, GlyphsOutsideTheBlockAreNotDrawnButAdvance) {
  FontFile font;
  uint32_t good = font.AddGlyph(2, 2, 255);
  Bytes tall = gfx::PackPixels(Bytes(4 * 3, 8).data(), 4, 3, 4);
  uint32_t cut = font.AddPacked(Bytes(tall.begin(), tall.end() - 1));  // ends beyond the block
  font.Set('g', good, 3);
  font.Set('c', cut, 5);
  font.Set('o', uint32_t(font.Glyphs.size()) + 100, 4);  // offset past the block
  font.Set('w', 0xFFFFFFF0u, 2);
  Install(font);
  GlyphRecorder bitmap;
  ASSERT_TRUE(bitmap.Create(40, 5));
  bitmap.DrawText(0, 0, "cowg");
  EXPECT_EQ(bitmap.Puts, (std::vector<Put>{{11, 0, good}}));
}

TEST_F(FontTest, TextIsClippedToTheBitmap) {
  FontFile font;
  font.Set('T', font.AddGlyph(6, 20, 255), 7);  // taller than the bitmap
  Install(font);
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10));
  bitmap.DrawText(5, 4, "TTTT");
  bitmap.DrawText(65530, 0, "TTTT");  // runs past the last column: stops, no wrap-around
  for (uint16_t y = 0; y < 10; ++y) {
    for (uint16_t x = 0; x < 10; ++x) {
      ASSERT_EQ(bitmap.GetPixel(x, y), x >= 5 && y >= 4 ? 255 : 0) << x << "," << y;
    }
  }
}

TEST_F(FontTest, LoadingFailures) {
  // Missing: false, and the loaded font stays.
  FontFile font;
  font.Set('x', font.AddGlyph(1, 1, 255), 9);
  Install(font);
  uint16_t loaded = gfx::FontSel;
  EXPECT_FALSE(gfx::LoadFont("NONE.DAT"));
  EXPECT_EQ(gfx::FontSel, loaded);
  EXPECT_EQ(gfx::TextWidth("x"), 9);

  // Shorter than the glyph table: the read ends the program with I/O error 100.
  pc.Dir.WriteFile("SHORT.DAT", Bytes(2047, 1));
  EXPECT_EQ(ExitStatusOf([] { (void)gfx::LoadFont("SHORT.DAT"); }), 100);

  // Exactly the table: an empty glyph block, nothing can be drawn from it.
  FontFile empty;
  empty.Set('x', 0, 3);
  pc.Dir.WriteFile("EMPTY.DAT", empty.File());
  ASSERT_TRUE(gfx::LoadFont("EMPTY.DAT"));
  GlyphRecorder bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10));
  bitmap.DrawText(0, 0, "xx");
  EXPECT_TRUE(bitmap.Puts.empty());
  EXPECT_EQ(gfx::TextWidth("xx"), 6);
}

TEST(FontMemory, NoBlockAfterFiveTriesLeavesTheTableAndNoFont) {
  TestMachine pc(platform::Memory::Settings{100000, false});
  FontFile font;
  font.Set('m', 0, 11);
  font.Glyphs.assign(150000, 0);
  pc.Dir.WriteFile("FONT.DAT", font.File());
  EXPECT_FALSE(gfx::LoadFont("FONT.DAT"));
  EXPECT_EQ(gfx::FontSel, 0);
  EXPECT_EQ(gfx::TextWidth("m"), 11);
  gfx::Bitmap bitmap;
  ASSERT_TRUE(bitmap.Create(10, 10));
  bitmap.DrawText(0, 0, "m");  // no font: nothing drawn
  for (uint16_t x = 0; x < 10; ++x) EXPECT_EQ(bitmap.GetPixel(x, 0), 0);
  std::memset(gfx::FontTable, 0, sizeof gfx::FontTable);
}

}  // namespace
