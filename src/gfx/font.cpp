#include "gfx/font.h"

#include "gfx/bitmap.h"

namespace gfx {

GlyphEntry FontTable[256] = {};
uint16_t FontSel = 0;

bool LoadFont(std::string_view) { return false; }
void FreeFont() { sys::HugeFree(FontSel); }
uint16_t TextWidth(std::string_view) { return 0; }
void Bitmap::DrawText(uint16_t, uint16_t, std::string_view) {}

}  // namespace gfx
