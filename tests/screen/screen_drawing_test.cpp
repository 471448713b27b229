// The same drawing on the banked screen and on a memory bitmap of the same size gives the same
// pixels, in every mode on every card that has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/packed_image.h"
#include "screen/screen_machine.h"
#include "support/pixel_compare.h"

namespace {

using testing_support::CardCases;
using testing_support::PixelView;
using testing_support::SamePixels;
using testing_support::ScreenMachine;
using testing_support::ViewOf;

// A memory bitmap's pixels, in the colours the screen shows.
PixelView ViewOf(const gfx::Bitmap& memory, const platform::FrameView& frame) {
  // The view points into the bitmap's own pixels through its selector, starting at offset 0, so
  // the bitmap must outlive it. The colours come from the frame's DAC because a memory bitmap
  // holds only colour numbers.
  const uint32_t size = uint32_t(memory.Width) * memory.Height;
  return PixelView{sys::HugeReadable(sys::HugePtr{0, memory.PixelSel}, size), memory.Width,
                   memory.Height, memory.Width, testing_support::PaletteOfDac(frame.Dac)};
}

constexpr uint16_t GlyphWidth = 8;
constexpr uint16_t GlyphHeight = 12;
// One more than the glyph's width, which leaves an empty column between letters.
constexpr uint16_t GlyphAdvance = 9;

// A font whose glyphs are ramps of 253..255 over transparent holes, different for each code.
std::vector<uint8_t> FontFile() {
  // The file starts with 256 entries of 8 bytes: the glyph's offset in bytes 0 to 3, low byte
  // first, and its advance from byte 4. The packed glyphs follow, and the offsets count from the
  // end of this table.
  std::vector<uint8_t> table(2048, 0);
  std::vector<uint8_t> glyphs;
  for (int code = 33; code < 127; ++code) {
    std::vector<uint8_t> pixels(GlyphWidth * GlyphHeight);
    for (int y = 0; y < GlyphHeight; ++y) {
      for (int x = 0; x < GlyphWidth; ++x) {
        // For code 33 at the top left, 33 % 5 is 3, so the pixel is 253 + 33 % 3 = 253; one pixel
        // to the right 40 % 5 is 0, a hole. A hole is colour 0.
        bool hole = (x * 7 + y * 3 + code) % 5 == 0;
        pixels[y * GlyphWidth + x] = hole ? 0 : uint8_t(253 + (x + y + code) % 3);
      }
    }
    // Taken before the glyph is appended, so it is where this glyph will begin.
    uint32_t offset = uint32_t(glyphs.size());
    std::vector<uint8_t> glyph =
        gfx::PackPixels(pixels.data(), GlyphWidth, GlyphHeight, GlyphWidth);
    glyphs.insert(glyphs.end(), glyph.begin(), glyph.end());
    uint8_t* entry = &table[8 * code];
    for (int i = 0; i < 4; ++i) entry[i] = uint8_t(offset >> (8 * i));
    entry[4] = GlyphAdvance;
  }
  table[8 * 32 + 4] = 4;  // space
  table.insert(table.end(), glyphs.begin(), glyphs.end());
  return table;
}

// A failed ASSERT here leaves only this helper, not the test that called it. The colours wrap at 8
// bits: x 100 in row 0 gives 300, stored as 44.
void MakePicture(gfx::Bitmap& picture) {
  ASSERT_TRUE(picture.Create(300, 40));
  for (uint16_t y = 0; y < 40; ++y) {
    for (uint16_t x = 0; x < 300; ++x) picture.PutPixel(x, y, uint8_t(x * 3 + y * 5));
  }
}

// Bars, lines, clipped outlines, text and copies, many of them across bank boundaries.
void DrawScene(gfx::Bitmap& target, const gfx::Bitmap& picture) {
  // Every coordinate derives from the target's own size or is fixed, so a screen and a memory
  // bitmap of equal size get identical calls.
  const uint16_t w = target.Width;
  const uint16_t h = target.Height;
  target.Clear(1);
  target.Bar(uint16_t(w / 4), uint16_t(h / 4), uint16_t(w * 3 / 4), uint16_t(h * 3 / 4), 20);
  // The corners are given in reverse, bottom right first, so both targets must treat that order
  // alike.
  target.Bar(uint16_t(w - 1), uint16_t(h - 1), uint16_t(w - 50), uint16_t(h - 60), 21);
  target.Bar(0, 0, uint16_t(w - 1), 3, 22);
  target.Line(0, 0, uint16_t(w - 1), uint16_t(h - 1), 30);
  target.Line(uint16_t(w - 1), 0, 0, uint16_t(h - 1), 31);
  target.Line(3, uint16_t(h - 1), uint16_t(w - 1), 2, 32);
  target.Line(uint16_t(w / 2), 0, uint16_t(w / 2 + 3), uint16_t(h - 1), 33);
  target.Line(uint16_t(w - 1), uint16_t(h / 2), 0, uint16_t(h / 2 + 1), 34);
  target.Line(10, uint16_t(h - 1), 10, 0, 35);
  target.Rectangle(-10, -10, int16_t(w / 3), int16_t(h / 3), 40);
  target.Rectangle(int16_t(w - 20), int16_t(h - 20), int16_t(w + 30), int16_t(h + 30), 41);
  target.ClipLine(-100, int16_t(h / 2), int16_t(w + 100), int16_t(h / 2 + 7), 42);
  // Starts a full height above the target and ends a full height below its bottom edge. Even at
  // 1024 rows, -1024 and 2048 fit in 16 signed bits.
  target.ClipLine(int16_t(w / 5), int16_t(-h), int16_t(w / 5 + 9), int16_t(2 * h), 43);
  const std::string text = "Marziplex: {bank}";
  const uint16_t textWidth = gfx::TextWidth(text);
  target.DrawText(2, 5, text);
  target.CopyRect(5, 20, picture, 10, 5, 200, 30);
  // Visits each 64 KB boundary inside the picture. At 640 wide the first is row 102, column 256,
  // as 102 * 640 + 256 = 65536. Mode 13h has 64,000 pixels, so there the loop never runs.
  for (uint32_t boundary = 65536; boundary < uint32_t(w) * h; boundary += 65536) {
    uint16_t row = uint16_t(boundary / w);
    uint16_t column = uint16_t(boundary % w);
    // Starts the text 40 pixels left of the boundary but keeps it within the row. The text is 148
    // pixels wide, so at 800 wide, where the first boundary is at column 736, 696 is cut to 651.
    uint16_t textX = uint16_t(std::min<int>(std::max(0, column - 40), w - textWidth - 1));
    target.DrawText(textX, uint16_t(row - GlyphHeight / 2), text);
    // The same for the picture of 300 pixels: at 640 wide it starts at 106, while at 800 wide 586
    // is cut to 499.
    uint16_t copyX = uint16_t(std::min<int>(std::max(0, column - 150), w - 301));
    target.CopyRect(copyX, uint16_t(row - 20), picture, 0, 0, 299, 39);
    // Drawn after the text and the picture, so that neither covers this first pixel of the new
    // bank.
    target.PutPixel(column, row, 50);
    target.PutPixel(uint16_t(column - 1), row, 51);
  }
}

TEST(ScreenDrawing, ScreenShowsExactlyWhatAMemoryBitmapHolds) {
  struct ModeCase {
    uint16_t Mode;
    uint16_t Width;
    uint16_t Height;
  };
  const ModeCase modes[] = {{0x13, 320, 200},
                            {0x101, 640, 480},
                            {0x103, 800, 600},
                            {0x105, 1024, 768},
                            {0x107, 1280, 1024}};
  for (const auto& card : CardCases()) {
    for (const ModeCase& mode : modes) {
      SCOPED_TRACE(std::string(card.Card) + " mode " + std::to_string(mode.Mode));
      ScreenMachine pc(card.Card);
      // The skip is itself checked: a card that wrongly reports a mode as missing fails here
      // instead of going untested.
      if (!pc.Screen->ModeAvailable(mode.Mode)) {
        // Only the 1 MB card lacks a mode: 1280 x 1024 needs more.
        EXPECT_EQ(std::string(card.Card), "vbe2-1mb");
        // At one byte per pixel this mode takes 1,310,720 bytes, while 1 MB is 1,048,576.
        EXPECT_EQ(mode.Mode, 0x107);
        continue;
      }
      pc.Dir.WriteFile("FONT.DAT", FontFile());
      ASSERT_TRUE(gfx::LoadFont("FONT.DAT"));
      pc.Screen->SetMode(mode.Mode);
      // DrawScene takes its coordinates from the target, so a wrong size would make two different
      // scenes.
      ASSERT_EQ(pc.Screen->Width, mode.Width);
      gfx::Bitmap picture;
      MakePicture(picture);
      gfx::Bitmap memory;
      ASSERT_TRUE(memory.Create(mode.Width, mode.Height));

      DrawScene(*pc.Screen, picture);
      DrawScene(memory, picture);

      EXPECT_TRUE(SamePixels(ViewOf(memory, pc.Machine.Frame()), ViewOf(pc.Machine.Frame())));
      // The font belongs to the graphics code and not to an object of this loop, so it is released
      // while its machine still runs.
      gfx::FreeFont();
    }
  }
}

// Lines along a row, both ways, across each bank boundary the row holds: through Line, or
// through PutPixel pixel by pixel in the order Line walks them. The frame, the window moves
// and the bank caches after each line.
struct LevelLines {
  // Entry i of each list belongs to line i. A frame also holds the lines drawn before it.
  std::vector<std::vector<uint8_t>> Frames;
  std::vector<std::vector<platform::WindowMove>> Moves;
  std::vector<std::pair<uint16_t, uint16_t>> Banks;
};

LevelLines DrawLevelLines(const char* card, bool byPixel) {
  LevelLines seen;
  ScreenMachine pc(card);
  gfx::VesaScreen& screen = *pc.Screen;
  screen.SetMode(0x101);
  // Drops the moves that setting the mode may have made, so the first entry holds only those of
  // the first line.
  pc.ClearLog();
  // X1 may be greater than X2, for a line drawn from right to left. The screen is not reset
  // between lines, so each starts with the bank the one before left selected.
  struct Level {
    uint16_t X1, X2, Y;
  };
  // Row 102 holds the end of bank 0 at x 255; row 204 that of bank 1 at x 511.
  const std::vector<Level> lines = {{0, 639, 102},   {639, 0, 204},   {250, 260, 102},
                                    {260, 250, 204}, {511, 512, 204}, {7, 7, 409},
                                    {600, 10, 50}};
  uint8_t color = 10;
  for (const Level& line : lines) {
    if (byPixel) {
      int step = line.X2 >= line.X1 ? 1 : -1;
      // The end is tested after drawing, so the last pixel is included and a line from 7 to 7
      // draws one pixel.
      for (int x = line.X1;; x += step) {
        screen.PutPixel(uint16_t(x), line.Y, color);
        if (x == line.X2) break;
      }
    } else {
      screen.Line(line.X1, line.Y, line.X2, line.Y, color);
    }
    // A copy, since the next line changes the same video memory.
    seen.Frames.emplace_back(pc.Vram(), pc.Vram() + 640 * 480);
    seen.Moves.push_back(pc.Log());
    seen.Banks.emplace_back(screen.ReadBank, screen.WriteBank);
    pc.ClearLog();
    ++color;
  }
  return seen;
}

// Equal pixels would not reveal extra window moves, or a bank cache that differs for whatever is
// drawn next, so these are compared after each line too.
TEST(ScreenDrawing, LevelLinesMoveTheWindowsAsPixelByPixel) {
  for (const auto& card : CardCases()) {
    SCOPED_TRACE(card.Card);
    LevelLines byLine = DrawLevelLines(card.Card, false);
    LevelLines byPixel = DrawLevelLines(card.Card, true);
    ASSERT_EQ(byLine.Frames.size(), byPixel.Frames.size());
    for (size_t i = 0; i < byLine.Frames.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      EXPECT_TRUE(SamePixels(ViewOf(byPixel.Frames[i], 640), ViewOf(byLine.Frames[i], 640)));
      EXPECT_EQ(byLine.Moves[i], byPixel.Moves[i]);
      EXPECT_EQ(byLine.Banks[i], byPixel.Banks[i]);
    }
  }
}

TEST(ScreenDrawing, ClippedLinesMatchTheMemoryBitmapsClipping) {
  ScreenMachine pc("vbe3");
  pc.Screen->SetMode(0x101);
  gfx::Bitmap memory;
  ASSERT_TRUE(memory.Create(640, 480));
  struct Segment {
    int16_t X1, Y1, X2, Y2;
  };
  std::vector<Segment> segments = {{-10, 0, 10, 10},
                                   {-3, 0, 4, 2},
                                   {50, -30, 50, 550},
                                   {-5, 3, 4, -6},
                                   {-5, -5, -1, 50},
                                   {700, 10, -700, 470},
                                   {639, 479, 639, 479},
                                   {320, -1, 320, 480},
                                   // passes above the top-right corner: the truncated
                                   // intercepts leave one end at (649, 0), off the screen
                                   {-1210, -48, 1734, 28}};
  // A fixed seed gives the same segments in each run, so a failure can be repeated.
  uint32_t random = 12345;
  auto next = [&random](int range) {
    random = random * 1103515245 + 12345;
    // Centres the range on zero: 4000 gives -2000 to 1999. The shift drops the lowest bits, which
    // repeat after short periods in a generator of this kind.
    return int16_t(int32_t((random >> 8) % uint32_t(range)) - range / 2);
  };
  for (int i = 0; i < 400; ++i)
    segments.push_back({next(4000), next(3000), next(4000), next(3000)});
  uint8_t color = 1;
  for (const Segment& s : segments) {
    pc.Screen->ClipLine(s.X1, s.Y1, s.X2, s.Y2, color);
    memory.ClipLine(s.X1, s.Y1, s.X2, s.Y2, color);
    // Runs from 1 to 250 and back to 1, so no line has the background's 0 or the 255 of the
    // rectangle below.
    color = uint8_t(color % 250 + 1);
  }
  pc.Screen->Rectangle(-10, -10, 20, 20, 255);
  memory.Rectangle(-10, -10, 20, 20, 255);
  EXPECT_TRUE(SamePixels(ViewOf(memory, pc.Machine.Frame()), ViewOf(pc.Machine.Frame())));
  EXPECT_EQ(pc.VramAt(0, 1), memory.GetPixel(0, 1));  // nothing ran on into row 1
  // Nothing was drawn past the last row.
  const uint8_t* below = pc.Vram() + 640 * 480;
  // Every byte of the 64 KB after the frame's 307,200 must still be zero.
  EXPECT_EQ(std::count(below, below + 65536, 0), 65536);
}

}  // namespace
