/*
 * Converts text between UTF-8 and code page 437 bytes. ArticleTextFromUtf8 splits a source into
 * lines, has MapLine convert them, and joins them into paragraphs that end in app::ParagraphEnd;
 * Cp437Line puts a single line through the same mapping. MapLine throws InputError at the first
 * character it cannot map, with a place built by its caller. Utf8FromCp437 goes the other way, for
 * showing stored bytes.
 */
#include "tools/mrz/article_text.h"

#include <cstdio>

#include "app/issue_file.h"
#include "tools/mrz/codepage.h"
#include "tools/mrz/input_error.h"

namespace mrz {
namespace {

constexpr uint8_t Blank = ' ';

// Picks the length by the size of c and puts six bits in each byte after the first: U+00E9 becomes
// C3 (C0 | 3) and A9 (80 | 29).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string CodePoint(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(c));
  std::string text = hex;
  // Tested before the control characters, since a tab is below 0x20 too and has its own advice.
  if (c == U'\t') return text + " (a tab; use blanks)";
  if (c < 0x20 || c == 0x7F) return text + " (a control character)";
  text += " '";
  AppendUtf8(text, c);
  return text + "'";
}

// Maps one line (no line feed in it) to code page 437. `where(column)` names the place of a
// fault for the message.
template <typename Where>
std::vector<uint8_t> MapLine(const std::string& line, const Where& where) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  // The column counts characters while at counts bytes: after a two-byte letter at the start,
  // column is 2 and at is 2.
  for (size_t column = 1; at < line.size(); ++column) {
    size_t start = at;
    std::optional<char32_t> c = NextUtf8(line, at);
    if (!c) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", unsigned(static_cast<unsigned char>(line[start])));
      throw InputError(where(column) + "not UTF-8 (byte " + hex + ")");
    }
    // Both have a code page byte, so the look-up below would let them through as text.
    if (*c == U'\r' || *c == U'\n') {
      throw InputError(where(column) + "a line break inside a line of text");
    }
    std::optional<uint8_t> code = UnicodeToCp437(*c);
    if (!code) throw InputError(where(column) + CodePoint(*c) + " has no code page 437 byte");
    bytes.push_back(*code);
  }
  return bytes;
}

void TrimTrailingBlanks(std::vector<uint8_t>& bytes) {
  while (!bytes.empty() && bytes.back() == Blank) bytes.pop_back();
}

size_t LeadingBlanks(const std::vector<uint8_t>& bytes) {
  size_t count = 0;
  while (count < bytes.size() && bytes[count] == Blank) ++count;
  return count;
}

}  // namespace

std::vector<uint8_t> ArticleTextFromUtf8(const std::string& source, const std::string& fileName) {
  const std::string byteOrderMark = "\xEF\xBB\xBF";
  size_t lineStart = source.compare(0, 3, byteOrderMark) == 0 ? 3 : 0;
  std::vector<uint8_t> text;
  std::vector<uint8_t> paragraph;
  auto endParagraph = [&] {
    // Makes leading blank lines and runs of them add no empty paragraphs.
    if (paragraph.empty()) return;
    text.insert(text.end(), paragraph.begin(), paragraph.end());
    text.push_back(app::ParagraphEnd);
    paragraph.clear();
  };
  for (size_t lineNumber = 1; lineStart < source.size(); ++lineNumber) {
    size_t lineEnd = source.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = source.size();
    std::string line = source.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lineStart = lineEnd + 1;

    std::vector<uint8_t> bytes = MapLine(line, [&](size_t column) {
      return fileName + ":" + std::to_string(lineNumber) + ":" + std::to_string(column) + ": ";
    });
    // Trimmed before the test, so a line of nothing but blanks also ends the paragraph.
    TrimTrailingBlanks(bytes);
    if (bytes.empty()) {
      endParagraph();
    } else if (paragraph.empty()) {
      paragraph = bytes;  // the first line keeps its indent
    } else {
      // One blank replaces the line break and the blanks around it: "ab  " followed by "  cd"
      // gives "ab cd".
      paragraph.push_back(Blank);
      paragraph.insert(paragraph.end(), bytes.begin() + long(LeadingBlanks(bytes)), bytes.end());
    }
  }
  // The last paragraph may have no blank line after it to end it.
  endParagraph();
  return text;
}

std::vector<uint8_t> Cp437Line(const std::string& text, const std::string& what) {
  return MapLine(
      text, [&](size_t column) { return what + ", character " + std::to_string(column) + ": "; });
}

std::string Printable(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t start = at;
    if (NextUtf8(text, at)) {
      out.append(text, start, at - start);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(text[start])));
      out += hex;
      // Goes on one byte past the bad one, wherever the decoder left at, so the loop always
      // advances and later characters still get decoded.
      at = start + 1;
    }
  }
  return out;
}

std::string Utf8FromCp437(const uint8_t* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    // Byte 0 has no picture in the table; it shows as the symbol for null.
    AppendUtf8(out, bytes[i] == 0 ? char32_t(0x2400) : Cp437ToUnicode(bytes[i]));
  }
  return out;
}

std::string Utf8FromCp437(const std::vector<uint8_t>& bytes) {
  return Utf8FromCp437(bytes.data(), bytes.size());
}

}  // namespace mrz
