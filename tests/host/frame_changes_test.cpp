#include "host/frame_changes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/frame_image.h"
#include "support/host_printers.h"

namespace {

// A 256-colour frame of 12 x 8 pixels over 16-byte lines, and the picture the window shows.
struct Screen {
  static constexpr uint16_t Width = 12, Height = 8, Pitch = 16;
  Screen() : vram(size_t(Pitch) * Height, 0) {
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint8_t(i * 7);
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i % 64);
    view.Graphics = true;
    view.Width = Width;
    view.Height = Height;
    view.BytesPerLine = Pitch;
    view.Vram = vram.data();
    view.VramSize = vram.size();
    view.Dac = dac.data();
  }
  // The frame scaled twice, drawn whole.
  std::vector<uint32_t> Whole() const {
    std::vector<uint32_t> out(size_t(Width) * 2 * Height * 2);
    host::DrawScaledArgb(view, host::FrameArgbPalette(view), 2,
                         reinterpret_cast<uint8_t*>(out.data()), size_t(Width) * 2 * 4);
    return out;
  }
  // Draws only `part` into a picture drawn before, as the window does.
  void DrawPart(const host::FrameRect& part, std::vector<uint32_t>& picture) const {
    const size_t pitch = size_t(Width) * 2 * 4;
    uint8_t* origin = reinterpret_cast<uint8_t*>(picture.data()) + size_t(part.Y) * 2 * pitch +
                      size_t(part.X) * 2 * 4;
    host::DrawScaledArgb(view, host::FrameArgbPalette(view), 2, part, origin, pitch);
  }
  std::vector<uint8_t> vram;
  std::array<uint8_t, 768> dac{};
  platform::FrameView view;
};

TEST(FrameChanges, TheRectangleHoldsExactlyTheChangedPixels) {
  Screen screen;
  host::FrameHistory history;
  const host::FrameRect whole{0, 0, Screen::Width, Screen::Height};
  EXPECT_EQ(history.Update(screen.view), whole);  // nothing shown yet
  EXPECT_TRUE(history.Update(screen.view).Empty());

  screen.vram[2 * Screen::Pitch + 3] ^= 1;
  screen.vram[5 * Screen::Pitch + 9] ^= 1;
  screen.vram[4 * Screen::Pitch + Screen::Width] ^= 1;  // beyond the visible row: not shown
  EXPECT_EQ(history.Update(screen.view), (host::FrameRect{3, 2, 7, 4}));
  EXPECT_TRUE(history.Update(screen.view).Empty());

  screen.vram[0] ^= 1;
  screen.vram[7 * Screen::Pitch + 11] ^= 1;
  EXPECT_EQ(history.Update(screen.view), whole);

  screen.dac[3 * 40 + 1] ^= 1;  // a palette change shows everywhere
  EXPECT_EQ(history.Update(screen.view), whole);
  screen.view.Height = 6;
  EXPECT_EQ(history.Update(screen.view), (host::FrameRect{0, 0, Screen::Width, 6}));
  history.Forget();
  EXPECT_EQ(history.Update(screen.view), (host::FrameRect{0, 0, Screen::Width, 6}));
}

TEST(FrameChanges, RowsBeyondTheVramCountAsColourZero) {
  Screen screen;
  host::FrameHistory history;
  history.Update(screen.view);
  // The last row's first 5 pixels are all the VRAM holds of it; the rest shows colour 0.
  screen.view.VramSize = size_t(Screen::Pitch) * 7 + 5;
  EXPECT_EQ(history.Update(screen.view), (host::FrameRect{5, 7, 7, 1}));
  for (size_t x = 5; x < Screen::Width; ++x) screen.vram[7 * Screen::Pitch + x] = 0;
  screen.view.VramSize = screen.vram.size();
  EXPECT_TRUE(history.Update(screen.view).Empty());
}

TEST(FrameChanges, DrawingTheChangedPartGivesTheWholeFramesPicture) {
  Screen screen;
  host::FrameHistory history;
  history.Update(screen.view);
  std::vector<uint32_t> picture = screen.Whole();
  // Changes of a few pixels, of whole rows, at the edges and nowhere.
  const std::vector<std::vector<size_t>> changes = {
      {3 * Screen::Pitch + 4},
      {0, Screen::Pitch * 7 + 11},
      {},
      {Screen::Pitch * 6 + 0, Screen::Pitch * 6 + 1, Screen::Pitch * 6 + 2},
      {Screen::Pitch * 2 + 11}};
  for (const std::vector<size_t>& change : changes) {
    for (size_t at : change) screen.vram[at] = uint8_t(screen.vram[at] + 101);
    host::FrameRect part = history.Update(screen.view);
    screen.DrawPart(part, picture);
    EXPECT_EQ(picture, screen.Whole()) << "after " << change.size() << " changed pixels";
  }
}

}  // namespace
