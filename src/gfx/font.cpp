#include "gfx/font.h"

#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/packed_image.h"
#include "platform/byte_reader.h"
#include "sys/file_services.h"
#include "sys/huge_memory.h"

namespace gfx {

GlyphEntry FontTable[256] = {};
uint16_t FontSel = 0;

namespace {

inline constexpr uint32_t GlyphTableSize = 2048;
inline constexpr int AllocationTries = 5;
inline constexpr uint8_t Space = 32;
inline constexpr uint8_t HardSpace = 255;

// Whether each glyph's packed image lies wholly inside the glyph block, settled once when the
// font is loaded rather than for every character drawn.
bool GlyphIntact[256] = {};

void CheckGlyphs() {
  for (int k = 0; k < 256; ++k) {
    GlyphIntact[k] = PackedImageIntact(sys::HugePtr{FontTable[k].Offset, FontSel});
  }
}

void ForgetGlyphChecks() {
  for (bool& intact : GlyphIntact) intact = false;
}

void DecodeGlyphTable(const uint8_t* bytes) {
  for (int k = 0; k < 256; ++k) {
    const uint8_t* entry = bytes + size_t(8) * size_t(k);
    FontTable[k].Offset = platform::ReadU32LE(entry);
    FontTable[k].Advance = platform::ReadU16LE(entry + 4);
    FontTable[k].Unused = platform::ReadU16LE(entry + 6);
  }
}

}  // namespace

bool LoadFont(std::string_view name) {
  std::string fileName(name);
  if (sys::FSearch(fileName).empty()) return false;
  sys::File file;
  sys::Reset(file, fileName);  // from here on an I/O error ends the program
  FreeFont();
  uint8_t table[GlyphTableSize];
  sys::BlockRead(file, table, GlyphTableSize);
  DecodeGlyphTable(table);
  uint32_t glyphSize = sys::FileSize(file) - GlyphTableSize;
  for (int attempt = 0; attempt < AllocationTries && FontSel == 0; ++attempt) {
    sys::HugeAlloc(FontSel, int32_t(glyphSize));
  }
  if (FontSel == 0) {
    sys::Close(file);
    return false;
  }
  uint32_t done = 0;
  sys::BlockReadHuge(file, sys::HugePtr{0, FontSel}, glyphSize, done);
  sys::Close(file);
  CheckGlyphs();
  return true;
}

void FreeFont() {
  if (FontSel != 0) sys::HugeFree(FontSel);
  FontSel = 0;
  ForgetGlyphChecks();
}

bool ResetFont() {
  const GlyphEntry none{};
  bool changed = FontSel != 0;
  for (GlyphEntry& entry : FontTable) {
    changed = changed || std::memcmp(&entry, &none, sizeof entry) != 0;
    entry = none;
  }
  FontSel = 0;
  ForgetGlyphChecks();
  return changed;
}

uint16_t TextWidth(std::string_view s) {
  uint16_t width = 0;
  for (char c : s) width = uint16_t(width + FontTable[uint8_t(c)].Advance);
  return width;
}

// The font file is trusted no further than its glyph block: a glyph whose packed image would
// reach beyond the block is not drawn, though it still advances. Text that runs past the last
// 16-bit column stops there instead of wrapping round to the left edge.
void Bitmap::DrawText(uint16_t x, uint16_t y, std::string_view s) {
  if (FontSel == 0) return;
  uint32_t penX = x;
  for (char c : s) {
    const GlyphEntry& glyph = FontTable[uint8_t(c)];
    if (penX > 0xFFFF) break;
    bool drawn = glyph.Advance != 0 && uint8_t(c) != Space && uint8_t(c) != HardSpace;
    if (drawn && GlyphIntact[uint8_t(c)]) PutPacked(uint16_t(penX), y, {glyph.Offset, FontSel});
    penX += glyph.Advance;
  }
}

}  // namespace gfx
