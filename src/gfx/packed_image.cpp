#include "gfx/bitmap.h"

namespace gfx {

void Bitmap::PutImage(uint16_t, uint16_t, sys::HugePtr) {}
void Bitmap::GetImage(uint16_t, uint16_t, uint16_t, uint16_t, sys::HugePtr) {}
void Bitmap::PutPacked(uint16_t, uint16_t, sys::HugePtr) {}
uint32_t Bitmap::ImageSize(int16_t, int16_t, int16_t, int16_t) { return 0; }
uint32_t Bitmap::PackedSize(uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }
void Bitmap::PackImage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
void Bitmap::CopyRect(uint16_t, uint16_t, const Bitmap&, uint16_t, uint16_t, uint16_t, uint16_t) {}

}  // namespace gfx
