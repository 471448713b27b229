/*
 * Turns a font file into the reader's FONT.DAT. BuildFont drives the work: ReadFontSource loads
 * the file and picks a parser by its first bytes, and each parser fills a SourceFont, a table of
 * glyphs by code page 437 code with coverage from 0 to 255 and a position relative to the
 * baseline. MeasureInk then finds the rows the printable glyphs occupy, and EncodeFont places
 * every glyph on one common baseline, shades it and packs it behind a 2048-byte table. Parsers
 * refuse a file by throwing FontError, which BuildFont turns into its error text.
 */
#include "tools/mrz/font_builder.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "gfx/packed_image.h"
#include "tools/mrz/codepage.h"
#include "tools/mrz/output_file.h"

namespace mrz {

namespace {

// What the reader refuses about a font file; the message names the file.
struct FontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// 32 MiB, counted after decompression, so a small gzip file that expands enormously is stopped as
// well.
inline constexpr size_t LargestFontFile = size_t(32) << 20;
// Bounds both sides of a PSF or BDF glyph, which keeps the size arithmetic and the coverage
// buffers small whatever the header claims.
inline constexpr int LargestBitmapGlyphSide = 256;
inline constexpr uint8_t Space = 32;
inline constexpr uint8_t HardSpace = 255;
inline constexpr int FirstPrintable = 32;
// Code 255 is left out of the measured range because EncodeFont gives it only a width and draws
// nothing for it.
inline constexpr int LastPrintable = 254;

// The whole file, uncompressed when it is gzip-compressed (zlib reads plain files unchanged).
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw FontError(path + ": cannot open: " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    int got = gzread(file, buffer, sizeof buffer);
    if (got < 0) {
      // The gzFile has no owner that closes it, so every way out of the loop must do so before
      // leaving.
      gzclose(file);
      throw FontError(path + ": cannot read: damaged compressed data");
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    // Tested after appending, so the buffer can pass the limit by at most one 65536-byte read
    // before the file is refused.
    if (bytes.size() > LargestFontFile) {
      gzclose(file);
      throw FontError(path + ": larger than any font the reader could use");
    }
  }
  gzclose(file);
  return bytes;
}

bool StartsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> magic) {
  // The size is compared first, since std::equal would otherwise read past the end of a file
  // shorter than the magic.
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Reads four bytes, lowest first, so 20 00 00 00 (hex) gives 32. Nothing is checked here: the
// caller must know that AT + 3 lies inside BYTES. ReadPsf does, having required 32 bytes before
// reading fields up to offset 28.
uint32_t Little32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Puts a glyph under the code page 437 code of CHARACTER, unless the code has one already.
void Assign(SourceFont& font, char32_t character, const SourceGlyph& glyph) {
  std::optional<uint8_t> code = UnicodeToCp437(character);
  // The first glyph to claim a code wins. Characters outside the code page and code 0 are dropped
  // silently, as a font usually holds many of them.
  if (!code || *code < 1 || font.Glyphs[*code].Present) return;
  font.Glyphs[*code] = glyph;
}

// ---- PSF (Linux console fonts) ----------------------------------------------------------------

struct PsfLayout {
  uint32_t Glyphs = 0;
  // PSF1 headers carry no width, so ReadPsf leaves this default in place for them.
  uint32_t Width = 8;
  uint32_t Height = 0;
  uint32_t BytesPerGlyph = 0;
  // Offset in the file of glyph 0; the others follow at steps of BytesPerGlyph.
  size_t DataAt = 0;
  bool HasTable = false;
};

// Unpacks one glyph from bits to coverage. LAYOUT must have passed ReadPsf's checks and INDEX be
// below its glyph count, because the bits are read without further bounds tests.
SourceGlyph PsfGlyph(const std::vector<uint8_t>& bytes, const PsfLayout& layout, uint32_t index) {
  SourceGlyph glyph;
  glyph.Present = true;
  glyph.Advance = int(layout.Width);
  glyph.Top = int(layout.Height);  // the cell's bottom stands for the baseline
  glyph.Width = int(layout.Width);
  glyph.Height = int(layout.Height);
  glyph.Coverage.assign(size_t(layout.Width) * layout.Height, 0);
  // Rows are padded to whole bytes: a width of 12 takes (12 + 7) / 8 = 2.
  uint32_t rowBytes = (layout.Width + 7) / 8;
  const uint8_t* bits = &bytes[layout.DataAt + size_t(index) * layout.BytesPerGlyph];
  for (uint32_t y = 0; y < layout.Height; ++y) {
    for (uint32_t x = 0; x < layout.Width; ++x) {
      // The leftmost pixel is the top bit. For x = 9 that is byte 1 of the row, mask 0x80 >> 1 =
      // 0x40.
      bool set = bits[y * rowBytes + x / 8] & (0x80 >> (x % 8));
      glyph.Coverage[y * layout.Width + x] = set ? 255 : 0;
    }
  }
  return glyph;
}

// The characters of each glyph in a PSF Unicode table. PSF1 lists 16-bit values ending in
// FFFF, PSF2 UTF-8 ending in FF; sequences of several characters (after FFFE / FE) describe
// composed forms and are skipped.
std::vector<std::vector<char32_t>> PsfTable(const std::vector<uint8_t>& bytes, size_t at,
                                            uint32_t glyphs, bool wide, const std::string& path) {
  // One list per glyph, in glyph order. A list may be empty, and then no code refers to that
  // glyph.
  std::vector<std::vector<char32_t>> table(glyphs);
  for (uint32_t g = 0; g < glyphs; ++g) {
    bool inSequence = false;
    for (;;) {
      // Checked before every entry, with two bytes needed for a 16-bit one. A table that stops
      // before the last glyph's end mark is therefore refused, not taken as complete.
      if (at >= bytes.size() || (wide && at + 1 >= bytes.size())) {
        throw FontError(path + ": the Unicode table ends early");
      }
      if (wide) {
        // Low byte first: 41 00 (hex) is 0x0041, the letter A.
        char32_t value = char32_t(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        if (value == 0xFFFF) break;
        // Set before the test below, so the mark itself is not stored as a character. It stays set
        // up to the glyph's end mark, so everything after the first sequence mark is skipped.
        if (value == 0xFFFE) inSequence = true;
        if (!inSequence) table[g].push_back(value);
        continue;
      }
      uint8_t lead = bytes[at];
      if (lead == 0xFF) {
        ++at;
        break;
      }
      if (lead == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      // Four bytes are the longest UTF-8 character; near the end of the file fewer are offered.
      std::string rest(bytes.begin() + long(at),
                       bytes.begin() + long(std::min(at + 4, bytes.size())));
      size_t used = 0;
      std::optional<char32_t> character = NextUtf8(rest, used);
      // Refusing a character that used no bytes also guarantees progress, as AT would otherwise
      // stand still and the loop never end.
      if (!character || used == 0) throw FontError(path + ": the Unicode table is not UTF-8");
      at += used;
      if (!inSequence) table[g].push_back(*character);
    }
  }
  return table;
}

SourceFont ReadPsf(const std::vector<uint8_t>& bytes, const std::string& path, bool version2) {
  PsfLayout layout;
  if (!version2) {
    if (bytes.size() < 4) throw FontError(path + ": the PSF1 header is cut short");
    // Bit 0 of the mode selects 512 glyphs over 256; either of the next two bits announces a
    // Unicode table.
    uint8_t mode = bytes[2];
    layout.Glyphs = (mode & 1) ? 512 : 256;
    layout.Height = bytes[3];
    layout.BytesPerGlyph = layout.Height;
    layout.DataAt = 4;
    layout.HasTable = (mode & 6) != 0;
  } else {
    if (bytes.size() < 32) throw FontError(path + ": the PSF2 header is cut short");
    uint32_t headerSize = Little32(bytes, 8);
    layout.HasTable = (Little32(bytes, 12) & 1) != 0;
    layout.Glyphs = Little32(bytes, 16);
    layout.BytesPerGlyph = Little32(bytes, 20);
    layout.Height = Little32(bytes, 24);
    layout.Width = Little32(bytes, 28);
    layout.DataAt = headerSize;
    // The header may be longer than the 32 bytes read here, and the glyphs begin where it says it
    // ends. It must lie within the file for the sums below to hold.
    if (headerSize < 32 || headerSize > bytes.size()) {
      throw FontError(path + ": the PSF2 header size is wrong");
    }
  }
  // The order matters: width and height are bounded before they enter the product, so it cannot
  // wrap. A glyph then has at most 256 * 32 = 8192 bytes, and 65536 of them come to 512 MiB, which
  // fits a 32-bit size.
  if (layout.Width < 1 || layout.Width > LargestBitmapGlyphSide || layout.Height < 1 ||
      layout.Height > LargestBitmapGlyphSide || layout.Glyphs < 1 || layout.Glyphs > 65536 ||
      layout.BytesPerGlyph != layout.Height * ((layout.Width + 7) / 8)) {
    throw FontError(path + ": the PSF glyph size is not usable (" + std::to_string(layout.Width) +
                    "x" + std::to_string(layout.Height) + ")");
  }
  // First byte after the glyphs, which is also where the Unicode table starts. Once it is known to
  // lie within the file, PsfGlyph can index any glyph freely.
  size_t dataEnd = layout.DataAt + size_t(layout.Glyphs) * layout.BytesPerGlyph;
  if (dataEnd > bytes.size()) throw FontError(path + ": the glyphs are cut short");

  SourceFont font;
  font.Kind = version2 ? "PSF2" : "PSF1";
  if (layout.HasTable) {
    auto table = PsfTable(bytes, dataEnd, layout.Glyphs, !version2, path);
    for (uint32_t g = 0; g < layout.Glyphs; ++g) {
      // A glyph may stand for several characters and is then copied to each one's code.
      for (char32_t character : table[g]) Assign(font, character, PsfGlyph(bytes, layout, g));
    }
  } else {
    // Without a table the glyphs stand in the PC's own order: code page 437.
    for (uint32_t g = 1; g < std::min<uint32_t>(layout.Glyphs, 256); ++g) {
      // Glyph number and code are the same here. Glyph 0 is skipped, and in a font of 512 the
      // second half is not used.
      font.Glyphs[g] = PsfGlyph(bytes, layout, g);
    }
  }
  return font;
}

// ---- BDF (X11 bitmap fonts) --------------------------------------------------------------------

class BdfReader {
 public:
  BdfReader(const std::vector<uint8_t>& bytes, const std::string& path)
      : text_(std::string(bytes.begin(), bytes.end())), path_(path) {}

  // Walks the file line by line and ignores keywords it does not know. The character set must be
  // declared before the first STARTCHAR, because each character is mapped to its code as soon as
  // it has been read.
  SourceFont Read() {
    SourceFont font;
    font.Kind = "BDF";
    std::string line;
    bool ended = false;
    while (NextLine(line)) {
      std::istringstream words(line);
      std::string keyword;
      words >> keyword;
      if (keyword == "CHARSET_REGISTRY") {
        registry_ = Unquoted(words);
      } else if (keyword == "CHARSET_ENCODING") {
        encoding_ = Unquoted(words);
      } else if (keyword == "DWIDTH") {
        // The font-wide advance, which a character without a DWIDTH of its own takes over.
        words >> fontAdvance_;
      } else if (keyword == "STARTCHAR") {
        ReadChar(font);
      } else if (keyword == "ENDFONT") {
        ended = true;
        break;
      }
    }
    // ENDFONT is the only sign that the file is whole; without it a truncated font would pass with
    // its last characters missing.
    if (!ended) Fail("ENDFONT is missing: the file is cut short");
    return font;
  }

 private:
  bool NextLine(std::string& line) {
    if (!std::getline(text_, line)) return false;
    // Counted here and nowhere else, so all lines have to be read through NextLine for the numbers
    // in error messages to be right.
    ++lineNumber_;
    // Files with CR LF line ends keep the CR after getline; left in place it would end up in
    // unquoted property values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw FontError(path_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  // Takes the rest of the line as a property value, without its surrounding quotes and in
  // capitals, so that "iso10646" in a file matches the ISO10646 that CodeOf compares with.
  static std::string Unquoted(std::istringstream& words) {
    std::string value;
    std::getline(words >> std::ws, value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
    return value;
  }

  // The code page 437 code of an ENCODING value, by the font's character set.
  std::optional<uint8_t> CodeOf(long encoding) const {
    // BDF marks a glyph that has no code with -1, which is also ReadChar's value when ENCODING is
    // absent.
    if (encoding < 0) return std::nullopt;
    bool cp437 = registry_ == "IBM" || encoding_ == "437" || encoding_ == "CP437";
    if (cp437) {
      if (encoding > 255) return std::nullopt;
      return uint8_t(encoding);
    }
    // A font that names no registry is taken as Unicode. ISO8859-1 needs no table of its own, its
    // codes being the first 256 of Unicode.
    bool unicode = registry_.empty() || registry_ == "ISO10646" ||
                   (registry_ == "ISO8859" && encoding_ == "1");
    if (!unicode) {
      Fail("the character set " + registry_ + "-" + encoding_ +
           " is not supported (Unicode, ISO8859-1 and IBM CP437 are)");
    }
    return UnicodeToCp437(char32_t(encoding));
  }

  // Reads one character, from the line after STARTCHAR through its ENDCHAR, so Read continues at
  // the next keyword. The whole character is parsed even if its code turns out to be unusable.
  void ReadChar(SourceFont& font) {
    long encoding = -1;
    int advance = fontAdvance_;
    // A width of -1 means that no BBX has been seen. Zero cannot serve for that, since an empty
    // box is accepted.
    int width = -1, height = -1, xOffset = 0, yOffset = 0;
    std::string line;
    for (;;) {
      if (!NextLine(line)) Fail("the character ends early");
      std::istringstream words(line);
      std::string keyword;
      words >> keyword;
      if (keyword == "ENCODING") {
        words >> encoding;
      } else if (keyword == "DWIDTH") {
        words >> advance;
      } else if (keyword == "BBX") {
        if (!(words >> width >> height >> xOffset >> yOffset)) Fail("BBX needs four numbers");
        // Offsets are bounded along with the sides, which keeps the later sums of offset and size
        // far from overflowing an int.
        if (width < 0 || height < 0 || width > LargestBitmapGlyphSide ||
            height > LargestBitmapGlyphSide || std::abs(xOffset) > 1024 ||
            std::abs(yOffset) > 1024) {
          Fail("the glyph box is not usable");
        }
      } else if (keyword == "BITMAP") {
        break;
      } else if (keyword == "ENDCHAR") {
        Fail("BITMAP is missing");
      }
    }
    if (width < 0) Fail("BBX is missing");
    SourceGlyph glyph;
    glyph.Present = true;
    glyph.Advance = std::clamp(advance, 0, 1024);
    glyph.Left = xOffset;
    // BBX gives the offset of the box's bottom edge, while Top counts from the baseline to its
    // upper edge: a height of 12 at offset -3 gives 9, so 9 rows lie above the baseline and 3
    // below.
    glyph.Top = yOffset + height;
    glyph.Width = width;
    glyph.Height = height;
    glyph.Coverage.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
      if (!NextLine(line)) Fail("the bitmap ends early");
      ReadBitmapRow(line, width, &glyph.Coverage[size_t(y) * size_t(width)]);
    }
    if (!NextLine(line) || line.rfind("ENDCHAR", 0) != 0) Fail("ENDCHAR expected");
    std::optional<uint8_t> code = CodeOf(encoding);
    // The first glyph for a code is kept, as in Assign, and code 0 is never filled.
    if (code && *code != 0 && !font.Glyphs[*code].Present) font.Glyphs[*code] = std::move(glyph);
  }

  void ReadBitmapRow(const std::string& hex, int width, uint8_t* row) const {
    // Rows are padded to whole bytes, two digits each: a width of 9 needs (9 + 7) / 8 * 2 = 4
    // digits. Further digits on the line are ignored.
    size_t digits = size_t(width + 7) / 8 * 2;
    if (hex.size() < digits) Fail("a bitmap row is too short");
    for (int x = 0; x < width; ++x) {
      int digit = HexDigit(hex[size_t(x / 4)]);
      // Each digit holds four pixels, the leftmost in its highest bit. Pixel 5 is in digit 1 under
      // the mask 8 >> 1 = 4.
      row[x] = (digit & (8 >> (x % 4))) ? 255 : 0;
    }
  }

  int HexDigit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Fail never returns, so this path needs no value.
    Fail("a bitmap row is not hexadecimal");
  }

  std::istringstream text_;
  std::string path_;
  int lineNumber_ = 0;
  int fontAdvance_ = 0;
  std::string registry_;
  std::string encoding_;
};

// ---- Outline fonts through FreeType -------------------------------------------------------------

struct FreeTypeLibrary {
  FT_Library Handle = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&Handle) != 0) throw FontError("FreeType cannot start");
  }
  ~FreeTypeLibrary() { FT_Done_FreeType(Handle); }
};

struct FreeTypeFace {
  FT_Face Handle = nullptr;
  ~FreeTypeFace() {
    // The handle is still null when FreeType refused the file, and then there is nothing to
    // release.
    if (Handle != nullptr) FT_Done_Face(Handle);
  }
};

SourceGlyph RenderGlyph(FT_Face face, FT_UInt index) {
  SourceGlyph glyph;
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph.Present = true;
  // Rounds from 64ths of a pixel to the nearest whole one.
  glyph.Advance = int((face->glyph->advance.x + 32) >> 6);
  glyph.Left = face->glyph->bitmap_left;
  glyph.Top = face->glyph->bitmap_top;
  glyph.Width = int(bitmap.width);
  glyph.Height = int(bitmap.rows);
  glyph.Coverage.assign(size_t(bitmap.width) * bitmap.rows, 0);
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    const uint8_t* row = bitmap.buffer + long(y) * bitmap.pitch;
    for (unsigned x = 0; x < bitmap.width; ++x) {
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
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(Cp437ToUnicode(uint8_t(code))));
    if (index != 0) font.Glyphs[code] = RenderGlyph(face, index);
  }
  // Codes whose character the font lacks stay unset; EncodeFont later draws a box for the
  // printable ones.
  return font;
}

SourceFont ReadOutline(const std::vector<uint8_t>& bytes, const std::string& path, int pixelSize) {
  // Must be declared before the face: destruction runs in reverse, and a face has to go before its
  // library.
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
  return RenderOutline(face.Handle, SmallestPixelSize, path);
}

// ---- Cells --------------------------------------------------------------------------------------

// Coverage in the house ramp: four levels, the lightest two of the three inks for partial cover.
uint8_t Shade(uint8_t coverage) {
  static constexpr uint8_t Ramp[4] = {0, LightInk, MiddleInk, FullInk};
  // Rounds to the nearest of four steps: 0 to 42 gives no ink, 43 to 127 the light one, 128 to 212
  // the middle one and 213 up the full one. Bitmap fonts hold only 0 and 255 and so use the full
  // ink alone.
  return Ramp[(coverage * 3 + 127) / 255];
}

// A visible box for a character the font lacks: a hollow rectangle on the baseline.
SourceGlyph MissingGlyphBox(const InkBand& band) {
  SourceGlyph box;
  box.Present = true;
  // Seven tenths of the ink above the baseline: a band top of 12 gives 8 rows, a width of 8 * 2 /
  // 3 = 5 and an advance of 7, one blank column on each side. The minimum of 3 keeps the box
  // hollow even when the band is tiny or empty.
  box.Height = std::max(3, band.Top * 7 / 10);
  box.Width = std::max(3, box.Height * 2 / 3);
  box.Left = 1;
  box.Top = box.Height;
  box.Advance = box.Width + 2;
  box.Coverage.assign(size_t(box.Width) * box.Height, 0);
  for (int y = 0; y < box.Height; ++y) {
    for (int x = 0; x < box.Width; ++x) {
      bool edge = x == 0 || y == 0 || x == box.Width - 1 || y == box.Height - 1;
      box.Coverage[size_t(y) * box.Width + x] = edge ? 255 : 0;
    }
  }
  return box;
}

struct CellLayout {
  int Rows = CellRows;
  int BandTop = 0;  // rows above the baseline of the cell's first ink row
  int TopPad = 0;   // blank rows above it
};

// Box-drawing characters, blocks and shades join their neighbours: they are drawn exactly in
// their advance, what reaches beyond it cut.
bool TilesWithNeighbours(int code) {
  char32_t character = Cp437ToUnicode(uint8_t(code));
  // Covers the Unicode blocks Box Drawing (2500 to 257F) and Block Elements (2580 to 259F), the
  // latter including the shades.
  return character >= 0x2500 && character <= 0x259F;
}

// The glyph in its cell: the pen at column 0, the common baseline, ink outside the cell's rows
// cut. Ink left of the pen moves to the pen (a packed image starts there), except for glyphs
// that tile, which are cut to their advance instead.
std::vector<uint8_t> PackCell(const SourceGlyph& glyph, const CellLayout& cell, bool tiles,
                              int& advance) {
  int inkStart = tiles ? glyph.Left : std::max(0, glyph.Left);
  // Ink may reach past the advance, and the image is then wider than the pen's step: advance 7
  // with 8 columns of ink from column 1 gives a width of 9. The 1 keeps the image from being
  // empty.
  int width =
      tiles ? std::max(glyph.Advance, 1) : std::max({glyph.Advance, inkStart + glyph.Width, 1});
  std::vector<uint8_t> pixels(size_t(width) * cell.Rows, 0);
  for (int y = 0; y < glyph.Height; ++y) {
    // Places the glyph by its distance from the baseline: with TopPad 1, BandTop 11 and Top 9 its
    // first row lands on row 3.
    int row = cell.TopPad + cell.BandTop - glyph.Top + y;
    if (row < 0 || row >= cell.Rows) continue;
    for (int x = 0; x < glyph.Width; ++x) {
      int column = inkStart + x;
      if (column < 0 || column >= width) continue;
      pixels[size_t(row) * width + column] = Shade(glyph.Coverage[size_t(y) * glyph.Width + x]);
    }
  }
  // A glyph without an advance takes its image's width, so the next character is not drawn over
  // it.
  advance = glyph.Advance > 0 ? glyph.Advance : width;
  return gfx::PackPixels(pixels.data(), uint32_t(width), uint32_t(cell.Rows), size_t(width));
}

bool HasInk(const SourceGlyph& glyph) {
  // Judged after shading, so a glyph with nothing but faint coverage, 42 or less, counts as blank.
  return std::any_of(glyph.Coverage.begin(), glyph.Coverage.end(),
                     [](uint8_t c) { return Shade(c) != 0; });
}

std::string CodeList(const std::vector<int>& codes) {
  std::string list;
  char text[8];
  for (int code : codes) {
    std::snprintf(text, sizeof text, "%s%d", list.empty() ? "" : " ", code);
    list += text;
  }
  return list;
}

}  // namespace

// Decides by content, not by file name. Whatever carries no PSF or BDF mark goes to FreeType,
// whose refusal becomes the message for files that are no font at all. PIXELSIZE matters only
// there, as bitmap fonts have one fixed size.
SourceFont ReadFontSource(const std::string& path, int pixelSize) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  if (StartsWith(bytes, {0x36, 0x04})) return ReadPsf(bytes, path, false);
  if (StartsWith(bytes, {0x72, 0xB5, 0x4A, 0x86})) return ReadPsf(bytes, path, true);
  if (StartsWith(bytes, {'S', 'T', 'A', 'R', 'T', 'F', 'O', 'N', 'T'})) {
    return BdfReader(bytes, path).Read();
  }
  return ReadOutline(bytes, path, pixelSize);
}

// Finds the highest and lowest inked rows over all printable codes, in rows relative to the
// baseline. Blank rows in a glyph's box do not count, so a PSF cell's empty margins are not
// measured.
InkBand MeasureInk(const SourceFont& font) {
  InkBand band;
  bool any = false;
  for (int code = FirstPrintable; code <= LastPrintable; ++code) {
    const SourceGlyph& glyph = font.Glyphs[code];
    for (int y = 0; y < glyph.Height; ++y) {
      bool inked = false;
      for (int x = 0; x < glyph.Width && !inked; ++x) {
        inked = Shade(glyph.Coverage[size_t(y) * glyph.Width + x]) != 0;
      }
      if (!inked) continue;
      int above = glyph.Top - y;  // the row's place, in rows above the baseline
      // The first inked row sets both ends. Starting from the baseline instead would stretch the
      // band of a font whose ink does not touch it.
      if (!any) band = {above, above - 1};
      any = true;
      band.Top = std::max(band.Top, above);
      // Bottom is the lower edge of the lowest row: a glyph with Top 9 and 12 inked rows has its
      // last row at -2 and gives -3, three rows below the baseline.
      band.Bottom = std::min(band.Bottom, above - 1);
    }
  }
  return band;
}

// Builds the file in memory: 256 entries of 8 bytes, then the packed images. An entry holds the
// image's offset in four bytes and the advance in two, both low byte first, and its last two bytes
// stay zero.
std::vector<uint8_t> EncodeFont(const SourceFont& font, const FontOptions& options,
                                std::vector<std::string>& notes) {
  InkBand band = MeasureInk(font);
  CellLayout cell;
  cell.Rows = options.AllowTall ? std::max(CellRows, band.Rows()) : CellRows;
  cell.BandTop = band.Top;
  // Centres the band in the cell, an odd spare row going below: 12 rows of ink in 15 leave 3, so 1
  // above and 2 below. The floor of 0 matters when the band is taller than the cell.
  cell.TopPad = std::max(0, (cell.Rows - band.Rows()) / 2);

  std::vector<uint8_t> file(2048, 0);
  std::map<std::vector<uint8_t>, uint32_t> shared;  // identical glyphs are stored once
  std::vector<int> missing;
  auto setEntry = [&](int code, uint32_t offset, int advance) {
    // Looked up anew on each call, because appending images can move the vector's storage.
    uint8_t* entry = &file[size_t(code) * 8];
    for (int i = 0; i < 4; ++i) entry[i] = uint8_t(offset >> (8 * i));
    entry[4] = uint8_t(advance);
    entry[5] = uint8_t(advance >> 8);
  };
  for (int code = 1; code < 256; ++code) {
    const SourceGlyph& glyph = font.Glyphs[code];
    if (code == Space) {
      // A font without a space gets a quarter of the ink height, at least 2: a band of 12 rows
      // gives 3.
      setEntry(code, 0, glyph.Present ? glyph.Advance : std::max(2, band.Rows() / 4));
      continue;
    }
    if (code == HardSpace) {
      setEntry(code, 0, options.Code255Width);
      continue;
    }
    // Control codes keep width 0: the reader passes every byte of a line to the font, the
    // carriage return that ends a paragraph included, and must not draw it.
    if (code < Space) continue;
    SourceGlyph drawn = glyph;
    // A glyph that exists but shows no ink is treated as missing too, since the user would
    // otherwise see an unexplained gap.
    if (!glyph.Present || (!HasInk(glyph) && code > Space)) {
      missing.push_back(code);
      drawn = MissingGlyphBox(band);
    }
    int advance = 0;
    std::vector<uint8_t> packed =
        PackCell(drawn, cell, glyph.Present && TilesWithNeighbours(code), advance);
    auto known = shared.find(packed);
    uint32_t offset = 0;
    if (known != shared.end()) {
      offset = known->second;
    } else {
      // Offsets count from the end of the table, so the first image is at 0. Taken before the
      // image is appended, while the file's end is still its start.
      offset = uint32_t(file.size() - 2048);
      shared.emplace(packed, offset);
      file.insert(file.end(), packed.begin(), packed.end());
    }
    setEntry(code, offset, std::clamp(advance, 0, 0xFFFF));
  }
  if (!missing.empty()) {
    notes.push_back("the font has no glyph for code" +
                    std::string(missing.size() > 1 ? "s " : " ") + CodeList(missing) +
                    ": drawn as a box");
  }
  return file;
}

// Reads, checks, encodes and writes, in that order, so a refused font leaves the output file
// untouched. Only FontError is turned into a message; other exceptions pass to the caller.
bool BuildFont(const FontOptions& options, std::string& error, std::vector<std::string>& notes) {
  SourceFont font;
  try {
    font = ReadFontSource(options.Input, options.PixelSize);
  } catch (const FontError& refused) {
    error = refused.what();
    return false;
  }
  InkBand band = MeasureInk(font);
  // Reached by outline fonts as well, when the size was given by hand or even the smallest one did
  // not fit.
  if (band.Rows() > CellRows && !options.AllowTall) {
    error = options.Input + ": the glyphs are " + std::to_string(band.Rows()) +
            " rows tall (from " + std::to_string(band.Top) + " rows above the baseline to " +
            std::to_string(-band.Bottom) + " below); a text line of the reader has " +
            std::to_string(CellRows) +
            (font.Kind == "outline" ? " (choose a smaller --size, or --allow-tall)"
                                    : " (use --allow-tall to keep them, cut where drawn)");
    return false;
  }
  if (font.Kind == "outline") {
    notes.push_back("rendered at " + std::to_string(font.PixelSize) + " pixels, the glyphs " +
                    std::to_string(band.Rows()) + " rows tall");
  }
  // May add its own note about missing characters, after the one on the size.
  std::vector<uint8_t> bytes = EncodeFont(font, options, notes);
  return WriteFileAtomically(options.Output, bytes, error);
}

}  // namespace mrz
