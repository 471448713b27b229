// The banked screen: mode setting, the bank caches and the window moves they cause, the
// crossing and carry rules, the palette and the retrace wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "app/furniture.h"
#include "gfx/bitmap.h"
#include "gfx/packed_image.h"
#include "platform/virtual_host.h"
#include "screen/screen_machine.h"
#include "support/pixel_compare.h"

namespace {

using platform::WindowMove;
using testing_support::CardCase;
using testing_support::CardCases;
using testing_support::Moves;
using testing_support::ScreenMachine;
using Points = std::vector<std::pair<int, int>>;

// Runs for each entry of CardCases, since the cards differ in the window they read through, the
// step of their bank table and the way the window is moved. The trace names the card, because one
// expectation below serves them all.
TEST(VesaScreen, SetModeFillsTheTablesAndChoosesTheWindowRoutine) {
  for (const CardCase& card : CardCases()) {
    SCOPED_TRACE(card.Card);
    ScreenMachine pc(card.Card);
    gfx::VesaScreen& screen = *pc.Screen;
    screen.SetMode(0x101);
    EXPECT_EQ(pc.Machine.VideoMode(), 0x101);
    EXPECT_EQ(screen.Width, 640);
    EXPECT_EQ(screen.Height, 480);
    EXPECT_EQ(screen.MaxX, 639);
    EXPECT_EQ(screen.MaxY, 479);
    EXPECT_EQ(screen.Kind, gfx::KindScreen);
    EXPECT_EQ(screen.PixelSel, gfx::FrameSel);
    // The table reaches far past the 480 visible rows. Its entry 1199 must hold 1199 x 640 =
    // 767360, which would not fit in 16 bits.
    EXPECT_EQ(screen.RowStart[1199], 1199u * 640);
    EXPECT_EQ(screen.BankTable[1], card.Step);
    // Entries are multiples of the card's step: with a step of 16, bank 1 would give 16 and bank
    // 479 would give 7664.
    EXPECT_EQ(screen.BankTable[479], 479 * card.Step);
    EXPECT_EQ(screen.WriteBank, 0);
    EXPECT_EQ(screen.ReadBank, 0);
    EXPECT_EQ(screen.ReadWindow, card.ReadWindow);
    if (card.Route == platform::WindowRoute::Int10) {
      // VBE 2 is driven through INT 10h even though its BIOS offers a window function.
      EXPECT_EQ(screen.WindowFunc.Own, &gfx::IntWindowFunc);
    } else {
      EXPECT_EQ(screen.WindowFunc.Own, nullptr);
      EXPECT_EQ(screen.WindowFunc.Sel, screen.WindowAlias);
      EXPECT_EQ(screen.WindowFunc.Offset, platform::VideoCard::WindowFunctionOffset);
      // The alias needs the linear base of real-mode segment C000h, where the video BIOS lies,
      // because the offset checked above is counted from the start of that segment.
      EXPECT_EQ(pc.Machine.Mem().GetSelectorBase(screen.WindowAlias), 0xC0000u);
    }
  }
}

// The move after the second SetMode must still reach the card through the new alias. The index 2
// ties this test to the order of CardCases: that entry has to describe the same moves as the card
// named here.
TEST(VesaScreen, SettingAModeAgainReplacesTheWindowAlias) {
  ScreenMachine pc("vbe3");
  pc.Screen->SetMode(0x101);
  pc.Screen->SetMode(0x103);
  pc.ClearLog();
  pc.Screen->PutPixel(0, 200, 1);  // 800 x 200 = 160000: bank 2
  EXPECT_EQ(pc.Log(), Moves(CardCases()[2], {{0, 2}}));
  EXPECT_EQ(pc.VramAt(0, 200), 1);
}

// 320 x 200 is 64000 bytes, less than one 64 KB window, so no pixel needs a move. That is why
// WriteBank may stay at NoBank and the bank table at zero.
TEST(VesaScreen, Mode13hNeedsNoWindowAndKeepsTheBankState) {
  ScreenMachine pc("vbe2");
  gfx::VesaScreen& screen = *pc.Screen;
  screen.SetMode(0x13);
  EXPECT_EQ(pc.Machine.VideoMode(), 0x13);
  EXPECT_EQ(pc.Machine.In(0x3CC), 0xE3);
  EXPECT_EQ(screen.WindowFunc.Own, &gfx::NullWindowFunc);
  EXPECT_EQ(screen.RowStart[1], 320u);
  EXPECT_EQ(screen.RowStart[1199], 1199u * 320);
  EXPECT_EQ(screen.WriteBank, gfx::NoBank);
  EXPECT_EQ(screen.BankTable[1], 0);
  // The last pixel lies at 199 x 320 + 319 = 63999, the highest offset this mode can ask for.
  screen.PutPixel(319, 199, 8);
  EXPECT_EQ(pc.VramAt(319, 199), 8);
  EXPECT_TRUE(pc.Log().empty());
}

TEST(VesaScreen, ModeAvailableAsksTheBiosOnlyForVesaModes) {
  struct Case {
    uint16_t Mode;
    bool Available;
    bool AsksBios;
  };
  const Case cases[] = {{0x13, true, false},   {0xFF, false, false}, {0x120, false, false},
                        {0x200, false, false}, {0x101, true, true},  {0x102, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    ScreenMachine pc("vbe2");
    uint8_t* block =
        pc.Machine.Mem().Span(pc.Screen->ModeInfo.Sel, 0, 256, platform::Access::Write);
    std::memset(block, 0x5A, 256);
    EXPECT_EQ(pc.Screen->ModeAvailable(c.Mode), c.Available);
    // In a VBE mode information block, offset 12h is the low byte of the width: 80h for 640, 20h
    // for 800. A block the BIOS has filled therefore cannot still show the 5Ah put there before
    // the call.
    EXPECT_EQ(block[0x12] != 0x5A, c.AsksBios);
  }
  // Mode 107h needs 1280 x 1024 = 1310720 bytes, more than the 1048576 of 1 MB, while mode 105h
  // needs 1024 x 768 = 786432 and fits.
  ScreenMachine big("vbe2");
  EXPECT_TRUE(big.Screen->ModeAvailable(0x107));
  ScreenMachine small("vbe2-1mb");
  EXPECT_FALSE(small.Screen->ModeAvailable(0x107));
  EXPECT_TRUE(small.Screen->ModeAvailable(0x105));
}

// The frame of 307200 bytes covers about 4.7 banks, so five are filled, the highest first. Going
// down ends in bank 0 and leaves both caches there without a sixth move.
TEST(VesaScreen, Clear640x480MovesBanksFourDownToZero) {
  for (const CardCase& card : CardCases()) {
    SCOPED_TRACE(card.Card);
    ScreenMachine pc(card.Card);
    pc.Screen->SetMode(0x101);
    pc.ClearLog();
    pc.Screen->Clear(7);
    EXPECT_EQ(pc.Log(), Moves(card, {{0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}));
    EXPECT_EQ(pc.Screen->WriteBank, 0);
    EXPECT_EQ(pc.Screen->ReadBank, 0);
    const uint8_t* vram = pc.Vram();
    // The fill does not stop at the last visible pixel: 327680 bytes are set, 20480 more than the
    // frame has.
    EXPECT_EQ(std::count(vram, vram + 5 * 65536, 7), 5 * 65536);  // whole banks
    EXPECT_EQ(vram[5 * 65536], 0);
  }
}

TEST(VesaScreen, BarRowEndingAtTheWindowsEndAdvancesTheBankOnce) {
  // At 640 pixels a row, row 102 starts at 65280: columns 0..255 end on the window's last byte.
  for (const CardCase& card : CardCases()) {
    SCOPED_TRACE(card.Card);
    ScreenMachine pc(card.Card);
    pc.Screen->SetMode(0x101);
    pc.ClearLog();
    // Both pairs of ends are given larger first, so Bar has to order them. The single move belongs
    // to the step to row 103, which starts at 65920 in bank 1.
    pc.Screen->Bar(255, 104, 0, 100, 9);
    EXPECT_EQ(pc.Log(), Moves(card, {{0, 1}}));
    EXPECT_EQ(pc.Screen->WriteBank, 1);
    for (uint32_t y = 99; y <= 105; ++y) {
      // Column 256 of row 102 is offset 65536, the first byte of bank 1, so a row drawn one byte
      // too long would show there.
      for (uint32_t x : {0u, 255u, 256u}) {
        bool inside = y >= 100 && y <= 104 && x <= 255;
        EXPECT_EQ(pc.VramAt(x, y), inside ? 9 : 0) << x << "," << y;
      }
    }
  }
}

TEST(VesaScreen, GetImageRowEndingAtTheWindowsEndIsReadWholeAndTheStepMovesTheWindow) {
  for (const CardCase& card : CardCases()) {
    SCOPED_TRACE(card.Card);
    ScreenMachine pc(card.Card);
    gfx::VesaScreen& screen = *pc.Screen;
    screen.SetMode(0x101);
    // Each row is painted in its own number, so a byte of the image tells which row it was read
    // from.
    for (uint16_t y = 100; y <= 104; ++y) screen.Bar(0, y, 639, y, uint8_t(y));
    screen.PutPixel(255, 102, 200);  // the window's last byte
    // Reading the origin puts the read window on bank 0, whichever window the card reads through,
    // so the log below holds just the move GetImage causes.
    screen.GetPixel(0, 0);
    pc.ClearLog();

    uint16_t image = 0;
    // An image is two little-endian words, width and height, then one byte a pixel. The block has
    // room for both images read here, 4 + 256 x 5 = 1284 bytes and 4 + 7 = 11.
    sys::HugeAlloc(image, 4 + 257 * 5);
    screen.GetImage(0, 100, 255, 104, sys::HugePtr{0, image});
    EXPECT_EQ(pc.Log(), Moves(card, {{card.ReadWindow, 1}}));
    const uint8_t* bytes = sys::HugeReadable(sys::HugePtr{0, image}, 4 + 256 * 5);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 256);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 5);
    EXPECT_EQ(bytes[4 + 2 * 256 + 255], 200);
    EXPECT_EQ(bytes[4 + 3 * 256 + 0], 103);
    EXPECT_EQ(bytes[4 + 4 * 256 + 255], 104);

    // One column more and the row is split at the window's end.
    screen.GetImage(250, 102, 256, 102, sys::HugePtr{0, image});
    // Columns 250 to 255 are offsets 65530 to 65535 and column 256 is 65536, so six bytes come
    // from bank 0 and one from bank 1. The sixth is the marked pixel.
    bytes = sys::HugeReadable(sys::HugePtr{0, image}, 4 + 7);
    EXPECT_EQ(std::vector<uint8_t>(bytes + 4, bytes + 11),
              (std::vector<uint8_t>{102, 102, 102, 102, 102, 200, 102}));
    sys::HugeFree(image);
  }
}

// The line starts at 103 x 640 + 100 = 66020, in bank 1. On row 102 it stays left of column 256,
// below offset 65536, so it is back in bank 0 as soon as it climbs one row.
TEST(VesaScreen, LineClimbingBackAcrossABankMovesTheWindowDown) {
  gfx::Bitmap reference;
  for (const CardCase& card : CardCases()) {
    SCOPED_TRACE(card.Card);
    ScreenMachine pc(card.Card);
    pc.Screen->SetMode(0x101);
    pc.ClearLog();
    pc.Screen->Line(100, 103, 110, 101, 5);  // row 103 lies in bank 1, row 101 in bank 0
    EXPECT_EQ(pc.Log(), Moves(card, {{0, 1}, {0, 0}}));
    EXPECT_EQ(pc.Screen->WriteBank, 0);
    // A bitmap in memory has no window to move, so the same Line on it gives the pixels to expect.
    // The compared area is wider than the line, to catch strays.
    gfx::Bitmap memory;
    ASSERT_TRUE(memory.Create(640, 480));
    memory.Line(100, 103, 110, 101, 5);
    for (uint16_t y = 100; y <= 104; ++y) {
      for (uint16_t x = 98; x <= 112; ++x) {
        EXPECT_EQ(pc.VramAt(x, y), memory.GetPixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(VesaScreen, LineStepsDependOnItsDirection) {
  ScreenMachine pc("vbe2");
  pc.Screen->SetMode(0x101);
  pc.Screen->Line(0, 0, 4, 2, 1);
  pc.Screen->Line(4, 12, 0, 10, 2);
  pc.Screen->Line(7, 7, 7, 7, 3);
  for (auto [x, y] : Points{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}) {
    EXPECT_EQ(pc.VramAt(x, y), 1) << x << "," << y;
  }
  for (auto [x, y] : Points{{4, 12}, {3, 11}, {2, 11}, {1, 10}, {0, 10}}) {
    EXPECT_EQ(pc.VramAt(x, y), 2) << x << "," << y;
  }
  // A line whose ends coincide still draws its one pixel.
  EXPECT_EQ(pc.VramAt(7, 7), 3);
}

TEST(VesaScreen, ReadsGoThroughWindowBWhenWindowACannotBeRead) {
  ScreenMachine split("split");
  gfx::VesaScreen& screen = *split.Screen;
  screen.SetMode(0x101);
  screen.PutPixel(0, 200, 3);  // bank 1
  screen.PutPixel(0, 0, 1);    // window A back on bank 0
  split.ClearLog();
  EXPECT_EQ(screen.GetPixel(0, 200), 3);
  EXPECT_EQ(split.Log(), (std::vector<WindowMove>{{1, 1, platform::WindowRoute::Int10}}));
  // The two caches are kept apart here: window A has not moved, and a changed WriteBank would send
  // the next write to the wrong bank.
  EXPECT_EQ(screen.WriteBank, 0);
  EXPECT_EQ(screen.ReadBank, 1);

  // With one window for both, a read and a write in the same bank move it once.
  ScreenMachine shared("vbe2");
  shared.Screen->SetMode(0x101);
  shared.ClearLog();
  // This read has to enter bank 1 in the write cache too, or the PutPixel after it would move the
  // shared window a second time.
  EXPECT_EQ(shared.Screen->GetPixel(0, 200), 0);
  shared.Screen->PutPixel(1, 200, 4);
  EXPECT_EQ(shared.Log(), (std::vector<WindowMove>{{0, 1, platform::WindowRoute::Int10}}));
}

// A screen showing a pattern with transparent holes, the same on every machine it is put on.
void ShowPattern(ScreenMachine& pc, uint16_t mode) {
  pc.Screen->SetMode(mode);
  gfx::Bitmap pattern;
  ASSERT_TRUE(pattern.Create(pc.Screen->Width, pc.Screen->Height));
  uint8_t* pixels = sys::HugeWritable(sys::HugePtr{0, pattern.PixelSel},
                                      uint32_t(pattern.Width) * pattern.Height);
  for (uint32_t y = 0; y < pattern.Height; ++y) {
    for (uint32_t x = 0; x < pattern.Width; ++x) {
      // Two kinds of hole give skips of different lengths: single pixels, as at columns 1, 6 and
      // 11 of row 16, and whole blocks of 64 x 16, as at the top left corner.
      bool hole = (x * 7 + y * 13) % 5 == 0 || (x / 64 + y / 16) % 7 == 0;
      // Setting the lowest bit keeps a drawn pixel from being 0 by chance: a sum of 256 becomes
      // 257 and is stored as 1.
      pixels[y * pattern.Width + x] = hole ? 0 : uint8_t((x + 3 * y) | 1);
    }
  }
  pc.Screen->CopyRect(0, 0, pattern, 0, 0, pattern.MaxX, pattern.MaxY);
  pc.ClearLog();
}

// What one way of reading the screen saw: the bytes of each read, the window moves and the
// bank caches after it.
struct Reading {
  std::vector<std::vector<uint8_t>> Bytes;
  std::vector<std::vector<WindowMove>> Moves;
  std::vector<std::pair<uint16_t, uint16_t>> Banks;
  // Filled in by RecolorScreen alone; the reads of ReadScreen differ in length and leave it 0.
  uint32_t Width = 0;  // of the frames in Bytes
  bool operator==(const Reading&) const = default;
};

struct RowSpan {
  uint16_t X, Y;
  uint32_t Count;
};

// Spans that cross each bank inside a row, go back to the bank before, or leave the screen.
std::vector<RowSpan> SpansOver(uint16_t maxX, uint16_t maxY) {
  // At 640 columns the second span starts at 634, so 6 of its pixels are on the screen and 14 are
  // beyond it. The next two lie wholly outside, to the right and below, and the last returns to
  // bank 0.
  std::vector<RowSpan> spans = {{0, 0, uint32_t(maxX) + 1},
                                {uint16_t(maxX - 5), 3, 20},
                                {uint16_t(maxX + 1), 4, 8},
                                {0, uint16_t(maxY + 1), 16},
                                {7, maxY, 100},
                                {0, 0, 1}};
  // Row 102 holds the start of bank 1 at 640 columns, as 65536 / 640 is 102.4. At 1280 columns a
  // bank can also start exactly with a row: bank 5 starts with row 256.
  for (uint32_t bank = 1; bank * 65536 < uint32_t(maxX + 1) * (maxY + 1); ++bank) {
    uint16_t row = uint16_t(bank * 65536 / (maxX + 1));
    spans.push_back({0, row, uint32_t(maxX) + 1});
    spans.push_back({0, uint16_t(row - 1), 3});
  }
  return spans;
}

// Reads the spans, then packs a band of the lower screen across three banks (as the article
// viewer saves the area from row 17 down), each through the screen's row reads or one GetPixel
// per pixel (the checked path).
Reading ReadScreen(const char* card, uint16_t mode, bool byPixel) {
  Reading seen;
  ScreenMachine pc(card);
  gfx::VesaScreen& screen = *pc.Screen;
  ShowPattern(pc, mode);
  // Clearing the log here gives each read its own list of moves. The bank caches are not reset, so
  // a read starts where the one before left the window, and the order of the spans matters.
  auto note = [&](std::vector<uint8_t> bytes) {
    seen.Bytes.push_back(std::move(bytes));
    seen.Moves.push_back(pc.Log());
    seen.Banks.emplace_back(screen.ReadBank, screen.WriteBank);
    pc.ClearLog();
  };
  auto read = [&](uint16_t x, uint16_t y, uint32_t count) {
    // GetPixel gives 0 outside the screen, so GetRow must write zeros there: a byte it leaves out
    // stays EEh and differs from the pixel path.
    std::vector<uint8_t> bytes(count, 0xEE);
    if (!byPixel) screen.GetRow(x, y, count, bytes.data());
    for (uint32_t i = 0; byPixel && i < count; ++i) bytes[i] = screen.GetPixel(uint16_t(x + i), y);
    return bytes;
  };
  for (const RowSpan& span : SpansOver(screen.MaxX, screen.MaxY)) {
    note(read(span.X, span.Y, span.Count));
  }
  const uint16_t top = 17;
  const uint32_t columns = screen.MaxX + 1u;
  // At 640 columns 3 x 65536 / 640 is 307, so the band ends at row 324; at 1280 it ends at row
  // 170. Either way it starts in bank 0 and ends in bank 3.
  const uint16_t bottom = uint16_t(std::min<uint32_t>(screen.MaxY, top + 3 * 65536 / columns));
  if (byPixel) {
    std::vector<uint8_t> area;
    for (uint16_t y = top; y <= bottom; ++y) {
      std::vector<uint8_t> row = read(0, y, columns);
      area.insert(area.end(), row.begin(), row.end());
    }
    note(gfx::PackPixels(area.data(), columns, bottom + 1u - top, columns));
  } else {
    uint32_t size = screen.PackedSize(0, top, screen.MaxX, bottom);
    std::vector<WindowMove> sizing = pc.Log();  // the same reads again follow for the image
    uint16_t block = 0;
    sys::HugeAlloc(block, int32_t(size));
    // Without this the log would hold the moves of both passes, while the pixel path reads the
    // band once. The passes can match because each starts with the window away from bank 0: the
    // last span leaves it in a higher bank, and sizing ends in bank 3.
    pc.ClearLog();
    screen.PackImage(0, top, screen.MaxX, bottom, block);
    EXPECT_EQ(pc.Log(), sizing);
    const uint8_t* packed = sys::HugeReadable(sys::HugePtr{0, block}, size);
    note(std::vector<uint8_t>(packed, packed + size));
    sys::HugeFree(block);
  }
  return seen;
}

TEST(VesaScreen, RowReadsGiveWhatPixelReadsGiveAndMoveTheWindowAlike) {
  for (const CardCase& card : CardCases()) {
    for (uint16_t mode : {uint16_t(0x101), uint16_t(0x107)}) {
      if (std::string(card.Card) == "vbe2-1mb" && mode == 0x107) continue;  // not enough memory
      SCOPED_TRACE(std::string(card.Card) + " mode " + std::to_string(mode));
      Reading byRow = ReadScreen(card.Card, mode, false);
      Reading byPixel = ReadScreen(card.Card, mode, true);
      // The loop indexes both readings by one count, so a difference in length has to end the test
      // here.
      ASSERT_EQ(byRow.Bytes.size(), byPixel.Bytes.size());
      for (size_t i = 0; i < byRow.Bytes.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i));
        EXPECT_EQ(byRow.Bytes[i], byPixel.Bytes[i]);
        EXPECT_EQ(byRow.Moves[i], byPixel.Moves[i]);
        EXPECT_EQ(byRow.Banks[i], byPixel.Banks[i]);
      }
      // Guards against a comparison of two empty logs: packing the band must have moved the
      // window.
      EXPECT_FALSE(byRow.Moves.back().empty());
    }
  }
}

// Recolours the spans with the issue list's highlight swap (249..251 <-> 253..255), through
// the screen's row operation or GetPixel and PutPixel per pixel; notes the whole frame after
// each span.
Reading RecolorScreen(const char* card, uint16_t mode, bool byPixel) {
  constexpr int shift = app::HighlightShift;
  std::array<uint8_t, 256> swap{};
  for (int p = 0; p < 256; ++p) {
    bool marked = p >= app::StripeColor;
    bool plain = p >= app::StripeColor - shift && p <= app::CornerColor - shift;
    // The shift is 4: 249 becomes 253 and 253 becomes 249, while 252 lies between the ranges and
    // stays. Applying the table twice restores a pixel, so a pixel recoloured once too often shows
    // as well.
    swap[p] = uint8_t(marked ? p - shift : plain ? p + shift : p);
  }
  Reading seen;
  ScreenMachine pc(card);
  gfx::VesaScreen& screen = *pc.Screen;
  ShowPattern(pc, mode);
  const uint32_t frameBytes = uint32_t(screen.MaxX + 1) * (screen.MaxY + 1);
  seen.Width = uint32_t(screen.MaxX + 1);
  for (const RowSpan& span : SpansOver(screen.MaxX, screen.MaxY)) {
    if (byPixel) {
      // The qualified name bypasses the screen's own RecolorRow and runs the one of Bitmap, which
      // serves as the reference.
      screen.gfx::Bitmap::RecolorRow(span.X, span.Y, span.Count, swap.data());
    } else {
      screen.RecolorRow(span.X, span.Y, span.Count, swap.data());
    }
    // The whole visible frame is kept, not just the span, so a write that strays elsewhere on the
    // screen is found too.
    seen.Bytes.emplace_back(pc.Vram(), pc.Vram() + frameBytes);
    seen.Moves.push_back(pc.Log());
    seen.Banks.emplace_back(screen.ReadBank, screen.WriteBank);
    pc.ClearLog();
  }
  return seen;
}

TEST(VesaScreen, RowRecolouringGivesWhatPixelByPixelGivesAndMovesTheWindowsAlike) {
  for (const CardCase& card : CardCases()) {
    for (uint16_t mode : {uint16_t(0x101), uint16_t(0x107)}) {
      if (std::string(card.Card) == "vbe2-1mb" && mode == 0x107) continue;  // not enough memory
      SCOPED_TRACE(std::string(card.Card) + " mode " + std::to_string(mode));
      Reading byRow = RecolorScreen(card.Card, mode, false);
      Reading byPixel = RecolorScreen(card.Card, mode, true);
      ASSERT_EQ(byRow.Bytes.size(), byPixel.Bytes.size());
      for (size_t i = 0; i < byRow.Bytes.size(); ++i) {
        SCOPED_TRACE("span " + std::to_string(i));
        EXPECT_TRUE(
            testing_support::SamePixels(testing_support::ViewOf(byPixel.Bytes[i], byRow.Width),
                                        testing_support::ViewOf(byRow.Bytes[i], byRow.Width)));
        EXPECT_EQ(byRow.Moves[i], byPixel.Moves[i]);
        EXPECT_EQ(byRow.Banks[i], byPixel.Banks[i]);
      }
      // Shows that the spans after the first changed something. The pattern is made of zeros and
      // odd values, so the colours swapped in it are 249, 251, 253 and 255.
      EXPECT_NE(byRow.Bytes.front(), byRow.Bytes.back());
    }
  }
}

TEST(VesaScreen, PixelsOutsideTheScreenAreIgnored) {
  ScreenMachine pc("vbe2");
  pc.Screen->SetMode(0x101);
  pc.ClearLog();
  // Without a check of each coordinate, (640, 0) would land on offset 640, the first pixel of row
  // 1, and (0, 480) just below the frame in bank 4. 65535 is what -1 becomes in 16 bits.
  for (auto [x, y] : Points{{640, 0}, {0, 480}, {65535, 0}, {0, 65535}}) {
    pc.Screen->PutPixel(uint16_t(x), uint16_t(y), 7);
    EXPECT_EQ(pc.Screen->GetPixel(uint16_t(x), uint16_t(y)), 0);
  }
  EXPECT_TRUE(pc.Log().empty());
  const uint8_t* vram = pc.Vram();
  EXPECT_EQ(std::count(vram, vram + 8 * 65536, 0), 8 * 65536);
}

// HLine takes two columns and then the row, VLine a column and then two rows. Each is drawn once
// with its ends reversed and once in order, and both must give the same pixels.
TEST(VesaScreen, HorizontalAndVerticalLinesTakeTheirEndsInEitherOrder) {
  ScreenMachine pc("vbe12");
  gfx::VesaScreen& screen = *pc.Screen;
  screen.SetMode(0x101);
  screen.HLine(10, 5, 3, 1);
  screen.HLine(5, 10, 4, 1);
  screen.VLine(7, 110, 95, 2);  // crosses from bank 0 into bank 1 between rows 102 and 103
  screen.VLine(8, 95, 110, 2);
  for (uint16_t x = 4; x <= 11; ++x) {
    EXPECT_EQ(pc.VramAt(x, 3), pc.VramAt(x, 4));
    EXPECT_EQ(pc.VramAt(x, 3), x >= 5 && x <= 10 ? 1 : 0);
  }
  for (uint16_t y = 94; y <= 111; ++y) {
    EXPECT_EQ(pc.VramAt(7, y), y >= 95 && y <= 110 ? 2 : 0) << y;
    EXPECT_EQ(pc.VramAt(8, y), pc.VramAt(7, y)) << y;
  }
  // VLine steps past its last pixel too, so the bank it leaves behind is the next row's.
  EXPECT_EQ(screen.WriteBank, 1);
}

TEST(VesaScreen, CopyRectFromTheScreenAnEmptyBitmapOrWithoutRowsDrawsNothing) {
  ScreenMachine pc("vbe2");
  pc.Screen->SetMode(0x101);
  gfx::Bitmap source;
  gfx::Bitmap empty;  // as a title picture of a type that cannot be drawn leaves it
  ASSERT_TRUE(source.Create(20, 20));
  source.Clear(6);
  pc.ClearLog();
  // Row 300 starts at 192000, in bank 2, and the window is still on bank 0. Drawing even one pixel
  // would therefore leave a move in the log.
  pc.Screen->CopyRect(0, 300, *pc.Screen, 0, 0, 10, 10);
  pc.Screen->CopyRect(0, 300, source, 0, 10, 10, 5);
  pc.Screen->CopyRect(0, 300, empty, 0, 0, 639, 479);
  EXPECT_TRUE(pc.Log().empty());
  EXPECT_EQ(pc.VramAt(0, 300), 0);
  // One row is the smallest copy that draws, as both ends are included: rows 0 to 0 and columns 0
  // to 19.
  pc.Screen->CopyRect(0, 300, source, 0, 0, 19, 0);
  EXPECT_EQ(pc.VramAt(19, 300), 6);
  EXPECT_EQ(pc.VramAt(20, 300), 0);
}

// A packed image made by hand: one row, a skip of 1, then the run 0, 7.
TEST(VesaScreen, SetColorKeepsSixBitsInThePaletteAndTheDac) {
  ScreenMachine pc("vbe2");
  // The values are masked, not scaled: 255 keeps 63, 64 becomes 0 and 63 stays. The DAC has three
  // bytes a colour, so colour 5 starts at byte 15.
  pc.Screen->SetColor(5, 255, 64, 63);
  EXPECT_EQ(std::vector<uint8_t>(pc.Screen->Palette[5], pc.Screen->Palette[5] + 3),
            (std::vector<uint8_t>{63, 0, 63}));
  const uint8_t* dac = pc.Machine.Frame().Dac;
  EXPECT_EQ(std::vector<uint8_t>(dac + 15, dac + 18), (std::vector<uint8_t>{63, 0, 63}));

  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) pc.Screen->Palette[i][c] = uint8_t((i + c) & 0x3F);
  }
  pc.Screen->SetPalette();
  EXPECT_EQ(std::memcmp(dac, pc.Screen->Palette, 768), 0);
}

TEST(VesaScreen, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
  ScreenMachine pc("vbe2");
  testing_support::VirtualHost host(pc.Machine);
  pc.Screen->SetMode(0x101);
  host.Now = 5000;
  pc.Screen->WaitRetrace();
  EXPECT_EQ(host.Now, 16667u);
  // Returning at once because a retrace is under way would leave the clock at 16667. The wait has
  // to see this retrace end before it looks for the next start, at 2 x 16667.
  pc.Screen->WaitRetrace();  // called during that retrace: waits for the following one
  EXPECT_EQ(host.Now, 33334u);
}

TEST(VesaScreen, DoneRestoresTheStartingModeOnlyAfterSetMode) {
  ScreenMachine pc("vbe2");
  uint16_t vbeInfo = pc.Screen->VbeInfo.Sel;
  uint16_t windowSel = pc.Screen->WindowSel;
  // The mode is set through the BIOS, behind the screen's back, so that a restore would be
  // noticed: it would bring back another mode than 13h.
  platform::Regs regs;
  regs.AX = 0x0013;
  pc.Machine.Int10(regs);
  pc.Screen.reset();
  EXPECT_EQ(pc.Machine.VideoMode(), 0x13);  // never set a mode: leaves it alone
  // The selectors were copied before the screen was destroyed; now the information block can no
  // longer be read and the window selector has no base.
  EXPECT_EQ(pc.Machine.Mem().ReadableBytes(vbeInfo, 0), 0u);
  EXPECT_EQ(pc.Machine.Mem().GetSelectorBase(windowSel), 0u);

  pc.Screen = std::make_unique<gfx::VesaScreen>();
  pc.Screen->Detect();
  pc.Screen->SetMode(0x105);
  pc.Screen.reset();
  // The second screen was detected while the machine was in mode 13h, yet mode 3 comes back, so
  // the mode current at that moment is not the one restored.
  EXPECT_EQ(pc.Machine.VideoMode(), gfx::SavedMode);
  EXPECT_EQ(gfx::SavedMode, 3);
}

}  // namespace
