#include "gfx/bitmap.h"

namespace gfx {

void Bitmap::PutPixel(uint16_t, uint16_t, uint8_t) {}
uint8_t Bitmap::GetPixel(uint16_t, uint16_t) { return 0; }
void Bitmap::Clear(uint8_t) {}
void Bitmap::Bar(uint16_t, uint16_t, uint16_t, uint16_t, uint8_t) {}
void Bitmap::Rectangle(int16_t, int16_t, int16_t, int16_t, uint8_t) {}
void Bitmap::Line(uint16_t, uint16_t, uint16_t, uint16_t, uint8_t) {}
void Bitmap::ClipLine(int16_t, int16_t, int16_t, int16_t, uint8_t) {}

}  // namespace gfx
