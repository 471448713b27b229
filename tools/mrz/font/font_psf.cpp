// PSF fonts, the Linux console's: PSF1 (256 or 512 glyphs 8 pixels wide) and PSF2, each with
// or without a table of the Unicode characters every glyph stands for.
#include <algorithm>
#include <optional>

#include "platform/byte_reader.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/font/font_sources.h"

namespace mrz {

namespace {

// A header field; the callers have checked the header's length, so 0 past the end never shows.
uint32_t Little32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  platform::ByteReader reader(bytes, at);
  return reader.ReadU32LE(value) ? value : 0;
}

// Puts a glyph under the code page 437 code of CHARACTER, unless the code has one already.
void Assign(SourceFont& font, char32_t character, const SourceGlyph& glyph) {
  std::optional<uint8_t> code = UnicodeToCp437(character);
  if (!code || *code < 1 || font.Glyphs[*code].Present) return;
  font.Glyphs[*code] = glyph;
}

struct PsfLayout {
  uint32_t Glyphs = 0;
  uint32_t Width = 8;
  uint32_t Height = 0;
  uint32_t BytesPerGlyph = 0;
  size_t DataAt = 0;
  bool HasTable = false;
};

SourceGlyph PsfGlyph(const std::vector<uint8_t>& bytes, const PsfLayout& layout, uint32_t index) {
  SourceGlyph glyph;
  glyph.Present = true;
  glyph.Advance = int(layout.Width);
  glyph.Top = int(layout.Height);  // the cell's bottom stands for the baseline
  glyph.Width = int(layout.Width);
  glyph.Height = int(layout.Height);
  glyph.Coverage.assign(size_t(layout.Width) * layout.Height, 0);
  uint32_t rowBytes = (layout.Width + 7) / 8;
  const uint8_t* bits = &bytes[layout.DataAt + size_t(index) * layout.BytesPerGlyph];
  for (uint32_t y = 0; y < layout.Height; ++y) {
    for (uint32_t x = 0; x < layout.Width; ++x) {
      bool set = bits[y * rowBytes + x / 8] & (0x80 >> (x % 8));
      glyph.Coverage[y * layout.Width + x] = set ? 255 : 0;
    }
  }
  return glyph;
}

// One entry of a PSF Unicode table: a character, the end of a glyph's list (FFFF in PSF1, FF in
// PSF2) or the start of a sequence of several characters (FFFE, FE).
struct PsfEntry {
  enum { Character, ListEnd, SequenceStart } Kind = Character;
  char32_t Value = 0;
};

PsfEntry NextPsfEntry(platform::ByteReader& reader, bool wide, const std::string& path) {
  const std::string endsEarly = path + ": the Unicode table ends early";
  if (wide) {
    uint16_t value = 0;
    if (!reader.ReadU16LE(value)) throw FontError(endsEarly);
    if (value == 0xFFFF) return PsfEntry{PsfEntry::ListEnd};
    if (value == 0xFFFE) return PsfEntry{PsfEntry::SequenceStart};
    return PsfEntry{PsfEntry::Character, value};
  }
  const uint8_t* lead = nullptr;
  if (!reader.Take(1, lead)) throw FontError(endsEarly);
  if (*lead == 0xFF) return PsfEntry{PsfEntry::ListEnd};
  if (*lead == 0xFE) return PsfEntry{PsfEntry::SequenceStart};
  std::string rest(lead, lead + std::min<size_t>(4, 1 + reader.Left()));
  size_t used = 0;
  std::optional<char32_t> character = NextUtf8(rest, used);
  if (!character || used == 0 || !reader.Skip(used - 1)) {
    throw FontError(path + ": the Unicode table is not UTF-8");
  }
  return PsfEntry{PsfEntry::Character, *character};
}

// The characters of each glyph in a PSF Unicode table. PSF1 lists 16-bit values, PSF2 UTF-8;
// sequences of several characters describe composed forms and are skipped.
std::vector<std::vector<char32_t>> PsfTable(const std::vector<uint8_t>& bytes, size_t at,
                                            uint32_t glyphs, bool wide, const std::string& path) {
  std::vector<std::vector<char32_t>> table(glyphs);
  platform::ByteReader reader(bytes, at);
  for (uint32_t g = 0; g < glyphs; ++g) {
    bool inSequence = false;
    for (PsfEntry entry = NextPsfEntry(reader, wide, path); entry.Kind != PsfEntry::ListEnd;
         entry = NextPsfEntry(reader, wide, path)) {
      if (entry.Kind == PsfEntry::SequenceStart) inSequence = true;
      if (entry.Kind == PsfEntry::Character && !inSequence) table[g].push_back(entry.Value);
    }
  }
  return table;
}
}  // namespace

SourceFont ReadPsf(const std::vector<uint8_t>& bytes, const std::string& path, bool version2) {
  PsfLayout layout;
  if (!version2) {
    if (bytes.size() < 4) throw FontError(path + ": the PSF1 header is cut short");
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
    if (headerSize < 32 || headerSize > bytes.size()) {
      throw FontError(path + ": the PSF2 header size is wrong");
    }
  }
  if (layout.Width < 1 || layout.Width > LargestBitmapGlyphSide || layout.Height < 1 ||
      layout.Height > LargestBitmapGlyphSide || layout.Glyphs < 1 || layout.Glyphs > 65536 ||
      layout.BytesPerGlyph != layout.Height * ((layout.Width + 7) / 8)) {
    throw FontError(path + ": the PSF glyph size is not usable (" + std::to_string(layout.Width) +
                    "x" + std::to_string(layout.Height) + ")");
  }
  size_t dataEnd = layout.DataAt + size_t(layout.Glyphs) * layout.BytesPerGlyph;
  if (dataEnd > bytes.size()) throw FontError(path + ": the glyphs are cut short");

  SourceFont font;
  font.Kind = version2 ? "PSF2" : "PSF1";
  if (layout.HasTable) {
    auto table = PsfTable(bytes, dataEnd, layout.Glyphs, !version2, path);
    for (uint32_t g = 0; g < layout.Glyphs; ++g) {
      for (char32_t character : table[g]) Assign(font, character, PsfGlyph(bytes, layout, g));
    }
  } else {
    // Without a table the glyphs stand in the PC's own order: code page 437.
    for (uint32_t g = 1; g < std::min<uint32_t>(layout.Glyphs, 256); ++g) {
      font.Glyphs[g] = PsfGlyph(bytes, layout, g);
    }
  }
  return font;
}

}  // namespace mrz
