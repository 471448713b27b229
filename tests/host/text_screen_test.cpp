// The text screen as a picture: the font made from the console fonts, cells in their colours,
// the cursor, and when the picture changes.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/text_font.h"
#include "host/text_screen.h"

namespace {

using host::TextFontRows;

struct TextPage {
  std::vector<uint8_t> cells = std::vector<uint8_t>(80 * 25 * 2);
  TextPage() {
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  }
  void Put(int row, int column, uint8_t character, uint8_t attribute) {
    cells[size_t(row * 80 + column) * 2] = character;
    cells[size_t(row * 80 + column) * 2 + 1] = attribute;
  }
  platform::FrameView Frame(uint8_t cursorRow = 24, uint8_t cursorColumn = 79) const {
    platform::FrameView frame;
    frame.TextCells = cells.data();
    frame.CursorRow = cursorRow;
    frame.CursorColumn = cursorColumn;
    return frame;
  }
};

uint8_t PixelAt(const platform::FrameView& picture, int x, int y) {
  return picture.Vram[size_t(y) * picture.BytesPerLine + size_t(x)];
}

TEST(TextFont, HoldsTheCodePage437Characters) {
  auto inked = [](uint8_t code) {
    int count = 0;
    for (uint8_t row : TextFontRows[code]) count += __builtin_popcount(row);
    return count;
  };
  EXPECT_EQ(inked(' '), 0);
  EXPECT_EQ(inked(0xDB), 8 * 16);  // the full block
  std::set<std::array<uint8_t, 16>> distinct;
  // Letters, digits, accented letters, box drawing and symbols all have glyphs of their own.
  for (int code = 0x21; code < 0x7F; ++code) distinct.insert(TextFontRows[size_t(code)]);
  for (uint8_t code : {0x82, 0x8A, 0x94, 0xB3, 0xC4, 0xC9, 0xE1, 0xF8}) {
    EXPECT_GT(inked(code), 0) << int(code);
    distinct.insert(TextFontRows[code]);
  }
  EXPECT_EQ(distinct.size(), size_t(0x7F - 0x21 + 8));
  // The box-drawing line runs from edge to edge, so that frames join up.
  bool fullRow = false;
  for (uint8_t row : TextFontRows[0xC4]) fullRow = fullRow || row == 0xFF;
  EXPECT_TRUE(fullRow);
}

TEST(TextScreenPicture, DrawsEachCellInItsColoursAndTheCursorUnderline) {
  TextPage page;
  page.Put(0, 0, 'A', 0x1E);   // yellow on blue
  page.Put(2, 79, 'z', 0xC0);  // black on red, blink bit set: shown steady
  host::TextScreenPicture picture;
  const platform::FrameView& shown = picture.Draw(page.Frame(1, 3));
  ASSERT_TRUE(shown.Graphics);
  ASSERT_EQ(shown.Width, 640);
  ASSERT_EQ(shown.Height, 400);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool ink = (TextFontRows['A'][size_t(y)] & (0x80 >> x)) != 0;
      EXPECT_EQ(PixelAt(shown, x, y), ink ? 14 : 1) << x << "," << y;
      bool zInk = (TextFontRows['z'][size_t(y)] & (0x80 >> x)) != 0;
      EXPECT_EQ(PixelAt(shown, 79 * 8 + x, 2 * 16 + y), zInk ? 0 : 4);
    }
  }
  // The cursor: the two bottom rows of its cell in the cell's foreground colour.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(PixelAt(shown, 3 * 8 + 4, 16 + y), y >= 14 ? 7 : 0);
  // The palette is the VGA's: 14 is yellow, 1 blue, as 6-bit levels.
  EXPECT_EQ(shown.Dac[14 * 3 + 0], 63);
  EXPECT_EQ(shown.Dac[14 * 3 + 2], 21);
  EXPECT_EQ(shown.Dac[1 * 3 + 2], 42);
}

TEST(TextScreenPicture, ChangesItsSerialOnlyWhenTheCellsOrTheCursorChange) {
  TextPage page;
  host::TextScreenPicture picture;
  uint64_t first = picture.Draw(page.Frame()).Serial;
  EXPECT_EQ(picture.Draw(page.Frame()).Serial, first);
  page.Put(5, 5, 'x', 0x07);
  uint64_t second = picture.Draw(page.Frame()).Serial;
  EXPECT_NE(second, first);
  EXPECT_NE(picture.Draw(page.Frame(0, 0)).Serial, second);
}

TEST(TextScreenPicture, ABlankScreenIsOneOfBlanksOnBlack) {
  TextPage page;
  EXPECT_TRUE(host::TextScreenBlank(page.Frame()));
  page.Put(0, 0, 0, 0x07);
  EXPECT_TRUE(host::TextScreenBlank(page.Frame()));
  page.Put(0, 0, ' ', 0x10);  // a blue blank shows
  EXPECT_FALSE(host::TextScreenBlank(page.Frame()));
  page.Put(0, 0, '.', 0x07);
  EXPECT_FALSE(host::TextScreenBlank(page.Frame()));
  EXPECT_TRUE(host::TextScreenBlank(platform::FrameView{}));
}

}  // namespace
