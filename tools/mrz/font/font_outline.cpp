// Outline fonts (TrueType, OpenType, Type 1) rendered through FreeType, with its anti-aliasing.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/mrz/common/codepage.h"
#include "tools/mrz/font/font_sources.h"

namespace mrz {

namespace {

// Owns the FreeType library for one ReadOutline call. FT_Done_FreeType also discards the faces
// still open in it, so a FreeTypeFace has to be destroyed first.
struct FreeTypeLibrary {
  FT_Library Handle = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&Handle) != 0) throw FontError("FreeType cannot start");
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
  ~FreeTypeLibrary() { FT_Done_FreeType(Handle); }
};

struct FreeTypeFace {
  FT_Face Handle = nullptr;
  FreeTypeFace() = default;
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  ~FreeTypeFace() {
    if (Handle != nullptr) FT_Done_Face(Handle);
  }
};

// Returns a glyph whose Present was never set when FreeType cannot load or render INDEX, so one
// bad glyph does not refuse the whole font.
SourceGlyph RenderGlyph(FT_Face face, FT_UInt index) {
  SourceGlyph glyph;
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph.Present = true;
  // The advance comes in 64ths of a pixel, and adding 32 rounds it to the nearest whole one: 600
  // (9.375) gives 9, 608 (9.5) gives 10.
  glyph.Advance = int((face->glyph->advance.x + 32) >> 6);
  glyph.Left = face->glyph->bitmap_left;
  glyph.Top = face->glyph->bitmap_top;
  glyph.Width = int(bitmap.width);
  glyph.Height = int(bitmap.rows);
  glyph.Coverage.assign(size_t(bitmap.width) * bitmap.rows, 0);
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    // The pitch is a signed byte count that may include padding, so rows are stepped by it and not
    // by the width.
    const uint8_t* row = bitmap.buffer + long(y) * bitmap.pitch;
    for (unsigned x = 0; x < bitmap.width; ++x) {
      // A bitmap embedded in the font can arrive with one bit per pixel, the leftmost in the top
      // bit; it is widened to 0 or 255.
      uint8_t value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                          ? ((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0)
                          : row[x];
      glyph.Coverage[y * bitmap.width + x] = value;
    }
  }
  return glyph;
}

SourceFont RenderOutline(FT_Face face, int pixelSize, const std::string& path) {
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
    throw FontError(path + ": cannot be rendered at " + std::to_string(pixelSize) + " pixels");
  }
  SourceFont font;
  font.Kind = "outline";
  font.PixelSize = pixelSize;
  for (int code = 1; code < 256; ++code) {
    // Index 0 means the font has no such character; its entry is left untouched.
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(Cp437ToUnicode(uint8_t(code))));
    if (index != 0) font.Glyphs[code] = RenderGlyph(face, index);
  }
  return font;
}
}  // namespace

SourceFont ReadOutline(const std::vector<uint8_t>& bytes, const std::string& path, int pixelSize) {
  // Declared before the face so that it is destroyed after it. FreeType reads BYTES in place, so
  // they too must outlive the face.
  FreeTypeLibrary library;
  FreeTypeFace face;
  if (FT_New_Memory_Face(library.Handle, bytes.data(), FT_Long(bytes.size()), 0, &face.Handle) !=
      0) {
    throw FontError(path + ": not a font (neither an outline font FreeType reads, nor BDF or PSF)");
  }
  if (!FT_IS_SCALABLE(face.Handle)) {
    throw FontError(path + ": a bitmap font in a format mrz does not read (give BDF or PSF)");
  }
  if (pixelSize != 0) return RenderOutline(face.Handle, pixelSize, path);
  // The largest size whose ink, over the printable characters, fits the cell.
  for (int size = LargestPixelSize; size > SmallestPixelSize; --size) {
    SourceFont font = RenderOutline(face.Handle, size, path);
    if (MeasureInk(font).Rows() <= CellRows) return font;
  }
  // The smallest size is returned without measuring, so its ink may still be taller than the cell.
  return RenderOutline(face.Handle, SmallestPixelSize, path);
}

}  // namespace mrz
