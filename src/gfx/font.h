#pragma once
// The one bitmap font of the program: a table of 256 glyph entries and the HugeBlock that
// holds the glyphs' packed images.
#include <cstdint>
#include <string_view>

namespace gfx {

struct GlyphEntry {
  uint32_t Offset;   // of the glyph's packed image in the glyph block
  uint16_t Advance;  // 0: neither drawn nor advancing
  uint16_t Unused;
};

extern GlyphEntry FontTable[256];
extern uint16_t FontSel;  // 0: no font loaded

[[nodiscard]] bool LoadFont(std::string_view name);
void FreeFont();
// Forgets the font without giving its block back (the block belongs to a machine that may be
// gone), for a process that runs the program more than once; true when a font was there.
bool ResetFont();
uint16_t TextWidth(std::string_view s);

}  // namespace gfx
