// BDF fonts, X11's bitmap fonts: the glyphs of a Unicode, ISO 8859-1 or code page 437 font.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "tools/mrz/common/codepage.h"
#include "tools/mrz/font/font_sources.h"

namespace mrz {

namespace {

// Reads a BDF font in one pass, line by line. Read handles the font's header and passes each
// character to ReadChar, which consumes the lines up to ENDCHAR. Both take lines through NextLine,
// so the line number in an error is right. CodeOf depends on the character set found so far, so
// the header's properties must come before the characters. An object serves for one Read, since
// the text is used up.
class BdfReader {
 public:
  BdfReader(const std::vector<uint8_t>& bytes, const std::string& path)
      : text_(std::string(bytes.begin(), bytes.end())), path_(path) {}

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
        // The font-wide advance, the starting value for characters without a DWIDTH of their own.
        // A character's own DWIDTH is consumed in ReadChar and does not reach this branch.
        words >> fontAdvance_;
      } else if (keyword == "STARTCHAR") {
        ReadChar(font);
      } else if (keyword == "ENDFONT") {
        ended = true;
        break;
      }
    }
    if (!ended) Fail("ENDFONT is missing: the file is cut short");
    return font;
  }

 private:
  bool NextLine(std::string& line) {
    if (!std::getline(text_, line)) return false;
    ++lineNumber_;
    // Drops the carriage return of a CR LF line ending. Left in place, it would hide the closing
    // quote from Unquoted and count as a digit in a bitmap row.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw FontError(path_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  static std::string Unquoted(std::istringstream& words) {
    std::string value;
    // Takes the rest of the line, so a value with spaces stays whole. With quotes removed and
    // letters raised, "iso8859" in quotes becomes ISO8859, the form that CodeOf compares with.
    std::getline(words >> std::ws, value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
    return value;
  }

  // The code page 437 code of an ENCODING value, by the font's character set.
  std::optional<uint8_t> CodeOf(long encoding) const {
    // A negative encoding, also the starting value when ENCODING is absent, means no code: the
    // glyph is still read and checked, then dropped.
    if (encoding < 0) return std::nullopt;
    bool cp437 = registry_ == "IBM" || encoding_ == "437" || encoding_ == "CP437";
    if (cp437) {
      if (encoding > 255) return std::nullopt;
      return uint8_t(encoding);
    }
    bool unicode = registry_.empty() || registry_ == "ISO10646" ||
                   (registry_ == "ISO8859" && encoding_ == "1");
    if (!unicode) {
      Fail("the character set " + registry_ + "-" + encoding_ +
           " is not supported (Unicode, ISO8859-1 and IBM CP437 are)");
    }
    // ISO 8859-1 codes equal the first 256 Unicode code points, so both kinds of font share this
    // lookup.
    return UnicodeToCp437(char32_t(encoding));
  }

  void ReadChar(SourceFont& font) {
    long encoding = -1;
    int advance = fontAdvance_;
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
        // The limits bound the memory taken for Coverage and keep the later sums of offset and
        // size small.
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
    // Width and height are set together by BBX, so a width still at -1 means that no BBX line
    // came.
    if (width < 0) Fail("BBX is missing");
    SourceGlyph glyph;
    glyph.Present = true;
    glyph.Advance = std::clamp(advance, 0, 1024);
    glyph.Left = xOffset;
    // BBX gives the bottom of the box, while Top is its first row above the baseline. A height of
    // 12 with an offset of -3 gives a Top of 9.
    glyph.Top = yOffset + height;
    glyph.Width = width;
    glyph.Height = height;
    glyph.Coverage.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
      if (!NextLine(line)) Fail("the bitmap ends early");
      ReadBitmapRow(line, y, glyph);
    }
    if (!NextLine(line) || line.rfind("ENDCHAR", 0) != 0) Fail("ENDCHAR expected");
    std::optional<uint8_t> code = CodeOf(encoding);
    // Code 0 is never filled, and when two characters lead to the same code the first one in the
    // file stays.
    if (code && *code != 0 && !font.Glyphs[*code].Present) font.Glyphs[*code] = std::move(glyph);
  }

  // Row Y of GLYPH from its hexadecimal line; a glyph of no columns has nothing to store.
  void ReadBitmapRow(const std::string& hex, int y, SourceGlyph& glyph) const {
    // Rows are padded to whole bytes of two digits each: a width of 9 needs 2 bytes, so 4 digits.
    // Digits beyond that are ignored.
    size_t digits = size_t(glyph.Width + 7) / 8 * 2;
    if (hex.size() < digits) Fail("a bitmap row is too short");
    for (int x = 0; x < glyph.Width; ++x) {
      // Each digit covers four columns, the leftmost in its highest bit. Column 5 is in digit 1
      // under the mask 8 >> 1, which is 4.
      int digit = HexDigit(hex[size_t(x / 4)]);
      glyph.Coverage[size_t(y) * size_t(glyph.Width) + size_t(x)] =
          (digit & (8 >> (x % 4))) ? 255 : 0;
    }
  }

  int HexDigit(char c) const {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Fail("a bitmap row is not hexadecimal");
  }

  std::istringstream text_;
  std::string path_;
  int lineNumber_ = 0;
  int fontAdvance_ = 0;
  std::string registry_;
  std::string encoding_;
};

}  // namespace

SourceFont ReadBdf(const std::vector<uint8_t>& bytes, const std::string& path) {
  return BdfReader(bytes, path).Read();
}

}  // namespace mrz
