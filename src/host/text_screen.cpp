/*
 * Turns a text frame into a graphics frame, so that whatever shows frames needs one path for both.
 * ShownFrame lets graphics through and sends text to Draw, which repaints the object's own pixel
 * buffer in place. The view handed out is wired to that buffer once, in the constructor; Draw
 * compares the cells and cursor with those it drew last and returns early when nothing changed.
 * TextScreenBlank reads the cells directly and needs no picture.
 */
#include "host/text_screen.h"

#include <algorithm>

#include "host/text_font.h"

namespace host {
namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int PictureWidth = Columns * TextCellWidth;
constexpr int PictureHeight = Rows * TextCellHeight;
constexpr int CursorTopRow = 14;  // the BIOS's underline cursor: the cell's rows 14 and 15

// The VGA text palette as 6-bit DAC levels: 0 and 42 for the normal colours, 21 more for the
// bright ones, and brown's green at half.
constexpr uint8_t TextColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

}  // namespace

// picture_ keeps raw pointers into pixels_ and dac_, so pixels_ must not be resized later, and a
// copy of this object would have a view of the first one's buffers.
TextScreenPicture::TextScreenPicture() : pixels_(size_t(PictureWidth) * PictureHeight, 0) {
  for (int i = 0; i < 16; ++i) {
    // Three levels per colour, one after another: colour 6 fills entries 18 to 20 with 42, 21, 0.
    // The entries after the sixteen colours stay 0.
    for (int c = 0; c < 3; ++c) dac_[size_t(i) * 3 + size_t(c)] = TextColours[i][c];
  }
  picture_.Graphics = true;
  picture_.Mode = 3;
  picture_.Width = PictureWidth;
  picture_.Height = PictureHeight;
  picture_.BytesPerLine = PictureWidth;
  picture_.Vram = pixels_.data();
  picture_.VramSize = pixels_.size();
  picture_.Dac = dac_.data();
  picture_.Serial = 1;
}

const platform::FrameView& TextScreenPicture::Draw(const platform::FrameView& textFrame) {
  // A larger text page is cut to 80 x 25; a smaller one leaves the rest of the picture at index 0.
  int columns = std::min<int>(textFrame.TextColumns, Columns);
  int rows = std::min<int>(textFrame.TextRows, Rows);
  size_t cellBytes = size_t(textFrame.TextColumns) * textFrame.TextRows * 2;
  // The copy has its full size even when the frame has no cells, so the indexing below stays in
  // range and the screen comes out black.
  std::vector<uint8_t> cells(cellBytes, 0);
  if (textFrame.TextCells != nullptr) {
    std::copy(textFrame.TextCells, textFrame.TextCells + cellBytes, cells.begin());
  }
  // Row 2, column 5 gives 165. The initial -1 in drawnCursor_ equals no position on the screen, so
  // the first call paints.
  int cursor = textFrame.CursorRow * Columns + textFrame.CursorColumn;
  if (cells == drawnCells_ && cursor == drawnCursor_) return picture_;
  std::fill(pixels_.begin(), pixels_.end(), uint8_t(0));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // The stride is the frame's own width, not the cut one: on an 80-column page row 1, column 2
      // starts at byte 164, character first and attribute after it.
      size_t at = (size_t(row) * textFrame.TextColumns + size_t(column)) * 2;
      DrawCell(column, row, cells[at], cells[at + 1]);
    }
  }
  // A cursor outside the drawn area is left out, as it would have no place in pixels_.
  if (textFrame.CursorColumn < columns && textFrame.CursorRow < rows) {
    size_t at = (size_t(textFrame.CursorRow) * textFrame.TextColumns + textFrame.CursorColumn) * 2;
    DrawCursor(textFrame.CursorColumn, textFrame.CursorRow, cells[at + 1]);
  }
  drawnCells_ = std::move(cells);
  drawnCursor_ = cursor;
  ++picture_.Serial;
  return picture_;
}

void TextScreenPicture::DrawCell(int column, int row, uint8_t character, uint8_t attribute) {
  uint8_t foreground = attribute & 0x0F;
  // Three bits only, so the attribute's top bit has no effect: 0x9F draws colour 15 on colour 1.
  uint8_t background = (attribute >> 4) & 0x07;
  const std::array<uint8_t, TextCellHeight>& glyph = TextFontRows[character];
  for (int y = 0; y < TextCellHeight; ++y) {
    uint8_t* out =
        &pixels_[size_t(row * TextCellHeight + y) * PictureWidth + size_t(column * TextCellWidth)];
    for (int x = 0; x < TextCellWidth; ++x) {
      out[x] = (glyph[size_t(y)] & (0x80 >> x)) != 0 ? foreground : background;
    }
  }
}

void TextScreenPicture::DrawCursor(int column, int row, uint8_t attribute) {
  // The cursor has the colour of the character under it.
  for (int y = CursorTopRow; y < TextCellHeight; ++y) {
    uint8_t* out =
        &pixels_[size_t(row * TextCellHeight + y) * PictureWidth + size_t(column * TextCellWidth)];
    std::fill_n(out, TextCellWidth, uint8_t(attribute & 0x0F));
  }
}

bool TextScreenBlank(const platform::FrameView& frame) {
  if (frame.TextCells == nullptr) return true;
  size_t cells = size_t(frame.TextColumns) * frame.TextRows;
  for (size_t i = 0; i < cells; ++i) {
    uint8_t character = frame.TextCells[2 * i];
    uint8_t background = (frame.TextCells[2 * i + 1] >> 4) & 0x07;
    // The foreground does not count, since a blank shows none of it: a space with attribute 0x07
    // is still blank.
    if ((character != 0 && character != 32) || background != 0) return false;
  }
  return true;
}

const platform::FrameView& ShownFrame(const platform::FrameView& frame,
                                      TextScreenPicture& picture) {
  // The result refers to one of the two arguments, so both must outlive its use.
  return frame.Graphics ? frame : picture.Draw(frame);
}

}  // namespace host
