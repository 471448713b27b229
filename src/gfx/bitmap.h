#pragma once
// Bitmap: the one drawing surface of the graphics library. Pixels are one byte each (a palette
// index), held row after row in one HugeBlock and addressed through RowStart with 32-bit
// offsets. The drawing operations are virtual, in a fixed order, so that the screen can replace
// them and composed operations reach the replacements.
#include <cstdint>
#include <string_view>

#include "sys/huge_memory.h"

namespace gfx {

inline constexpr uint16_t MaxRows = 1200;  // capacity of RowStart

enum BitmapKind : uint8_t { KindEmpty = 0, KindOwning = 1, KindScreen = 2 };

class Bitmap {
 public:
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint16_t MaxX = 0;
  uint16_t MaxY = 0;
  uint32_t RowStart[MaxRows] = {};
  uint8_t Kind = KindEmpty;
  uint16_t PixelSel = 0;
  uint32_t Origin = 0;

  Bitmap();           // Init
  virtual ~Bitmap();  // Done
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  [[nodiscard]] bool Create(uint16_t width, uint16_t height);
  void Free();
  // Draws S with the top-left corner of its first glyph at (X, Y), through PutPacked.
  void DrawText(uint16_t x, uint16_t y, std::string_view s);

  // The table of virtual operations, in its fixed order.
  virtual void PutPixel(uint16_t x, uint16_t y, uint8_t color);
  virtual uint8_t GetPixel(uint16_t x, uint16_t y);
  virtual void Clear(uint8_t color);
  virtual void Bar(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color);
  virtual void PutImage(uint16_t x, uint16_t y, sys::HugePtr source);
  virtual void GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, sys::HugePtr dest);
  virtual void PutPacked(uint16_t x, uint16_t y, sys::HugePtr source);
  virtual void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color);
  virtual void Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color);
  virtual void ClipLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color);
  virtual void DecodePcx(sys::HugePtr source, uint16_t lineWidth, uint16_t rows);
  virtual uint32_t ImageSize(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  virtual uint32_t PackedSize(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
  virtual void PackImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t dest);
  virtual void CopyRect(uint16_t destX, uint16_t destY, const Bitmap& source, uint16_t x1,
                        uint16_t y1, uint16_t x2, uint16_t y2);
  virtual uint8_t ImageType(const uint8_t* header);
  [[nodiscard]] virtual bool LoadImage(std::string_view name);
  // Pixels x .. x + count - 1 of row y, each as GetPixel reads it (0 off the bitmap):
  // PackedSize and PackImage read through it. This one calls GetPixel for each pixel; the
  // screen reads a row in one piece per bank. x + count may not pass 65536.
  virtual void GetRow(uint16_t x, uint16_t y, uint32_t count, uint8_t* pixels);
  // Gives each pixel p of x .. x + count - 1 of row y the colour recolor[p], writing only the
  // pixels that change: GetPixel then, for a change, PutPixel, pixel by pixel. The screen
  // reads and writes a row in one piece per bank, moving its windows as that walk would.
  virtual void RecolorRow(uint16_t x, uint16_t y, uint32_t count, const uint8_t* recolor);

 protected:
  // The far address of pixel (x, y) in this bitmap's memory.
  sys::HugePtr PixelAddress(uint16_t x, uint16_t y) const {
    return sys::HugePtr{Origin + RowStart[y] + x, PixelSel};
  }

  // The columns and rows that hold pixels: MaxX + 1 and MaxY + 1 (rows no more than RowStart
  // holds), or none for a bitmap without a pixel block. The memory operations keep every pixel
  // they touch inside these.
  uint32_t Columns() const { return PixelSel == 0 ? 0 : uint32_t(MaxX) + 1; }
  uint32_t Rows() const {
    return PixelSel == 0 ? 0 : (MaxY < MaxRows ? uint32_t(MaxY) + 1 : uint32_t(MaxRows));
  }
  bool Contains(uint32_t x, uint32_t y) const { return x < Columns() && y < Rows(); }

  // Checked direct access to the whole rows firstRow..lastRow of a memory bitmap (both below
  // Rows()): one platform check for the lot, then plain memory. The result points at pixel
  // (0, firstRow); row r starts RowStart[r] - RowStart[firstRow] bytes further on.
  uint8_t* RowsWritable(uint16_t firstRow, uint16_t lastRow);
  const uint8_t* RowsReadable(uint16_t firstRow, uint16_t lastRow) const;
};

}  // namespace gfx
