#include "gfx/bitmap.h"

#include "gfx/graphics_unit.h"

namespace gfx {

// Init: an empty bitmap, no memory of its own (the members' initialisers say so).
Bitmap::Bitmap() = default;

Bitmap::~Bitmap() {
  if (Kind == KindOwning && PixelSel != 0) sys::HugeFree(PixelSel);
}

bool Bitmap::Create(uint16_t width, uint16_t height) {
  if (Kind == KindOwning) return false;
  if (PixelSel != 0 && PixelSel == FrameSel) return false;
  if (height > MaxRows) return false;
  // A bitmap without rows or columns would make MaxX or MaxY wrap to 65535 and let every
  // coordinate through, so it is refused.
  if (width == 0 || height == 0) return false;
  uint32_t size = uint32_t(width) * height;
  sys::HugeAlloc(PixelSel, int32_t(size));
  if (PixelSel == 0) return false;
  sys::HugeFill(sys::HugePtr{0, PixelSel}, size, 0);
  Width = width;
  Height = height;
  MaxX = uint16_t(width - 1);
  MaxY = uint16_t(height - 1);
  RowStart[0] = 0;
  for (int i = 1; i < MaxRows; ++i) RowStart[i] = RowStart[i - 1] + width;
  Kind = KindOwning;
  return true;
}

void Bitmap::Free() {
  if (PixelSel != 0 && PixelSel == FrameSel) return;
  if (Kind != KindOwning) return;
  sys::HugeFree(PixelSel);
  Kind = KindEmpty;
  MaxX = 0;
  MaxY = 0;
  Width = 0;
  Height = 0;
}

uint8_t* Bitmap::RowsWritable(uint16_t firstRow, uint16_t lastRow) {
  uint32_t count = RowStart[lastRow] - RowStart[firstRow] + Columns();
  return sys::HugeWritable(PixelAddress(0, firstRow), count);
}

const uint8_t* Bitmap::RowsReadable(uint16_t firstRow, uint16_t lastRow) const {
  uint32_t count = RowStart[lastRow] - RowStart[firstRow] + Columns();
  return sys::HugeReadable(PixelAddress(0, firstRow), count);
}

}  // namespace gfx
