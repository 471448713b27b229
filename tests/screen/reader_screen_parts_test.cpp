// Parts of the reader's screens on the real banked screen, without an issue file or a key
// script: the saved lower screen, and the menu canvas of a font with vast advances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/furniture.h"
#include "app/lower_screen.h"
#include "app/magazine.h"
#include "gfx/font.h"
#include "screen/reader_screen_machine.h"
#include "support/pixel_compare.h"
#include "sys/huge_memory.h"

namespace {

using testing_support::ExitStatusOf;
using testing_support::ReaderScreenMachine;
using testing_support::SamePixels;
using testing_support::ViewOf;

// Rows from 150 down, as the screen's rows in the colours it shows.
testing_support::PixelView LowerRows(const std::vector<uint8_t>& rows, ReaderScreenMachine& pc) {
  return ViewOf(rows, 640, testing_support::PaletteOfDac(pc.Machine.Frame().Dac), 0, 150);
}

// Colours that differ from row to row and column to column, on rows top to 479.
void Paint(uint16_t top) {
  for (uint16_t y = top; y < 480; ++y) {
    app::Screen->Bar(0, y, 639, y, uint8_t(1 + y % 200));
    app::Screen->Bar(uint16_t(y % 600), y, uint16_t(y % 600 + 30), y, uint8_t(250 - y % 100));
  }
}

TEST(SavedLowerScreen, RestorePutsTheRowsBackAndTheEndOnlyFrees) {
  ReaderScreenMachine pc;
  Paint(150);
  const std::vector<uint8_t> painted = pc.Rows(150);
  const uint64_t before = pc.Machine.Mem().BytesInUse();
  {
    app::SavedLowerScreen saved(150);
    EXPECT_EQ(saved.Top(), 150);
    EXPECT_GT(pc.Machine.Mem().BytesInUse(), before);
    app::Screen->Clear(0);
    saved.Restore();
    const std::vector<uint8_t> restored = pc.Rows(150);
    EXPECT_TRUE(SamePixels(LowerRows(painted, pc), LowerRows(restored, pc)));
    EXPECT_EQ(pc.Rows(0).size() - painted.size(), 150u * 640);
  }
  EXPECT_EQ(pc.Machine.Mem().BytesInUse(), before);
  // Left without Restore, as when an error unwinds the screen that saved it: nothing is drawn.
  {
    app::SavedLowerScreen saved(150);
    app::Screen->Clear(0);
  }
  const std::vector<uint8_t> cleared(painted.size(), 0);
  const std::vector<uint8_t> left = pc.Rows(150);
  EXPECT_TRUE(SamePixels(LowerRows(cleared, pc), LowerRows(left, pc)));
  EXPECT_EQ(pc.Machine.Mem().BytesInUse(), before);
}

TEST(SavedLowerScreen, NoMemoryForTheSaveEndsWithCodeFive) {
  ReaderScreenMachine pc(platform::Memory::Settings{.Ceiling = 4 << 20});
  std::vector<uint16_t> blocks;
  for (;;) {  // take all the memory there is, 64 KB at a time
    uint16_t block = 0;
    sys::HugeAlloc(block, 65536);
    if (block == 0) break;
    blocks.push_back(block);
  }
  testing::internal::CaptureStdout();
  int status = ExitStatusOf([] { app::SavedLowerScreen saved(150); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Errorcode: 5\nUnable to allocate memory for blit buffer.\n");
  EXPECT_EQ(status, 1);
  for (uint16_t& block : blocks) sys::HugeFree(block);
}

// A font whose every code advances 65535 pixels and draws nothing: menu texts measure 65,532
// pixels and more, wrapping at 16 bits.
std::vector<uint8_t> VastFont() {
  std::vector<uint8_t> font(2048, 0);
  for (int code = 0; code < 256; ++code)
    font[8 * size_t(code) + 4] = font[8 * size_t(code) + 5] = 0xFF;
  for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}) font.push_back(byte);
  return font;
}

// Gives the Magazine a body that holds one menu record, as a loaded issue would.
void LoadMenuBody(app::Magazine& magazine, const std::vector<uint8_t>& record) {
  sys::HugeAlloc(magazine.BodySel, int32_t(record.size()));
  ASSERT_NE(magazine.BodySel, 0);
  std::copy(record.begin(), record.end(),
            sys::HugeWritable(sys::HugePtr{0, magazine.BodySel}, uint32_t(record.size())));
  magazine.MenuCount = 1;
  magazine.MenuOffset[0] = 0;
  magazine.ArticleCount = 0;
  magazine.ArticleOffset[0] = uint32_t(record.size());
}

TEST(MenuCanvas, AFontOfVastAdvancesMakesACanvasNoWiderThanTheScreen) {
  ReaderScreenMachine pc;
  pc.Dir.WriteFile("FONT.DAT", VastFont());
  ASSERT_TRUE(gfx::LoadFont("FONT.DAT"));
  ASSERT_EQ(gfx::TextWidth("Read"), 65532);
  auto magazine = std::make_unique<app::Magazine>();
  // "Read" (article 0) and the closing entry "Close".
  LoadMenuBody(*magazine, {4, 'R', 'e', 'a', 'd', 1, 0, 5, 'C', 'l', 'o', 's', 'e', 255, 255});
  uint16_t width = 0;
  uint16_t height = 0;
  uint64_t start = pc.Machine.NowMicros();
  magazine->OpenMenu(40, 155, 0, width, height);
  uint64_t retraces =
      (pc.Machine.NowMicros() - start) * pc.Machine.Card().RefreshRateHz() / 1000000;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(magazine->Width, 640);
  // One retrace per five pixels of the canvas's width: 128, where 65,532 took 13,107.
  EXPECT_LE(retraces, 130u);
  // The frame's top edge runs from the corner to the screen's edge; its right edge is off it.
  EXPECT_TRUE(testing_support::PixelIs(ViewOf(pc.Machine.Frame()), 639, 155, app::EdgeColor));
  magazine->Free();
}

}  // namespace
