#include "gfx/bitmap.h"

namespace gfx {

// Picture files arrive with the image-file work; until then no picture loads.
void Bitmap::DecodePcx(sys::HugePtr, uint16_t, uint16_t) {}
uint8_t Bitmap::ImageType(const uint8_t*) { return 0; }
bool Bitmap::LoadImage(std::string_view) { return false; }

}  // namespace gfx
