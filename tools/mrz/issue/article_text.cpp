#include "tools/mrz/issue/article_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/issue_file.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/common/fault_list.h"
#include "tools/mrz/common/input_error.h"

namespace mrz {
namespace {

constexpr uint8_t Blank = ' ';
// Byte 0 has no picture in the code page; the symbol for null stands for it.
constexpr char32_t NullSymbol = 0x2400;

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
  if (c == U'\t') return text + " (a tab; use blanks)";
  if (c < 0x20 || c == 0x7F) return text + " (a control character)";
  text += " '";
  AppendUtf8(text, c);
  return text + "'";
}

bool IsPrintableAscii(char c) { return c >= 0x20 && c < 0x7F; }

// Maps a line's characters (no line feed among them) to code page 437, writing one byte per
// character from out on, and returns how many it wrote. `column` is the first character's
// column; `where(column)` names the place of a fault for the message. A character that cannot
// be mapped is kept in FAULTS and written as '?', so that the rest of the line is still checked.
template <typename Where>
size_t MapCharacters(std::string_view line, size_t column, uint8_t* out, const Where& where,
                     bool nullBytes, FaultList& faults) {
  size_t count = 0;
  size_t at = 0;
  for (;;) {
    // Printable ASCII, nearly every character of an article, is its own byte.
    size_t plain = at;
    while (plain < line.size() && IsPrintableAscii(line[plain])) {
      out[count++] = uint8_t(line[plain++]);
    }
    column += plain - at;
    at = plain;
    if (at == line.size()) return count;

    // Any other character.
    size_t start = at;
    std::optional<char32_t> c = NextUtf8(line, at);
    std::optional<uint8_t> code = c ? UnicodeToCp437(*c) : std::nullopt;
    if (c && *c == NullSymbol && nullBytes) code = 0;
    if (!c) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", unsigned(static_cast<unsigned char>(line[start])));
      faults.Keep(where(column) + "not UTF-8 (byte " + hex + ")");
      // The broken sequence is one fault: its continuation bytes go with it.
      at = start + 1;
      while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    } else if (*c == U'\r' || *c == U'\n') {
      faults.Keep(where(column) + "a line break inside a line of text");
      code = std::nullopt;
    } else if (!code && *c == NullSymbol) {
      faults.Keep(where(column) + CodePoint(*c) +
                  " has no code page 437 byte (allow = [\"null-bytes\"] takes it as byte 0)");
    } else if (!code) {
      faults.Keep(where(column) + CodePoint(*c) + " has no code page 437 byte");
    }
    out[count++] = code ? *code : uint8_t('?');
    ++column;
  }
}

size_t LeadingBlanks(std::string_view line) {
  size_t count = 0;
  while (count < line.size() && line[count] == char(Blank)) ++count;
  return count;
}

// Every character becomes one byte and every line end at most one (the blank that joins two
// lines or the paragraph's end), so the text is written over the source just behind where it
// is read, and a byte is always read before it is written over. Only the end of a last line
// without a line end needs a byte more.
std::vector<uint8_t> PlainText(std::vector<uint8_t> text, const std::string& fileName,
                               bool nullBytes) {
  const std::string_view source(reinterpret_cast<const char*>(text.data()), text.size());
  size_t lineStart = source.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a byte order mark
  size_t written = 0;
  size_t paragraphStart = 0;
  FaultList faults;
  for (size_t lineNumber = 1; lineStart < source.size(); ++lineNumber) {
    size_t lineEnd = std::min(source.find('\n', lineStart), source.size());
    std::string_view line = source.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // The first line of a paragraph keeps its indent; a later one follows a blank.
    bool continues = written > paragraphStart;
    size_t skipped = continues ? LeadingBlanks(line) : 0;
    size_t lineOut = continues ? written + 1 : written;
    size_t count = MapCharacters(
        line.substr(skipped), skipped + 1, text.data() + lineOut,
        [&](size_t column) {
          return fileName + ":" + std::to_string(lineNumber) + ":" + std::to_string(column) + ": ";
        },
        nullBytes, faults);
    while (count > 0 && text[lineOut + count - 1] == Blank) --count;
    if (count > 0) {
      if (continues) text[written] = Blank;
      written = lineOut + count;
    } else if (continues) {  // a blank line ends the paragraph
      text[written++] = app::ParagraphEnd;
      paragraphStart = written;
    }
  }
  faults.ThrowAny();
  text.resize(written);
  if (written > paragraphStart) text.push_back(app::ParagraphEnd);
  return text;
}

// Odd lines are paragraphs as they stand, even lines the empty lines between them. As above,
// the text is made over the source: a paragraph's end takes the place of its line feed.
std::vector<uint8_t> ExactText(std::vector<uint8_t> text, const std::string& fileName,
                               bool nullBytes) {
  const std::string_view source(reinterpret_cast<const char*>(text.data()), text.size());
  size_t written = 0;
  size_t lineStart = 0;
  bool lastEndMissing = false;
  FaultList faults;
  for (size_t lineNumber = 1; lineStart < source.size(); ++lineNumber) {
    size_t lineEnd = std::min(source.find('\n', lineStart), source.size());
    std::string_view line = source.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    std::string place = fileName + ":" + std::to_string(lineNumber) + ":";
    if (lineNumber % 2 == 0) {
      if (!line.empty()) {
        faults.Keep(place + "1: with exact = true, paragraphs are separated by one empty line");
      }
      continue;
    }
    written += MapCharacters(
        line, 1, text.data() + written,
        [&](size_t column) { return place + std::to_string(column) + ": "; }, nullBytes, faults);
    lastEndMissing = lineEnd == source.size();
    if (!lastEndMissing) text[written++] = app::ParagraphEnd;
  }
  faults.ThrowAny();
  text.resize(written);
  if (lastEndMissing) text.push_back(app::ParagraphEnd);
  return text;
}

}  // namespace

std::vector<uint8_t> ArticleTextFromUtf8(std::vector<uint8_t> source, const std::string& fileName,
                                         TextReading reading) {
  std::vector<uint8_t> text = reading.Exact
                                  ? ExactText(std::move(source), fileName, reading.NullBytes)
                                  : PlainText(std::move(source), fileName, reading.NullBytes);
  if (reading.OpenEnd && !text.empty() && text.back() == app::ParagraphEnd) text.pop_back();
  return text;
}

std::vector<uint8_t> ArticleTextFromUtf8(std::string_view source, const std::string& fileName,
                                         TextReading reading) {
  std::vector<uint8_t> text;
  text.reserve(source.size() + 1);
  text.assign(source.begin(), source.end());
  return ArticleTextFromUtf8(std::move(text), fileName, reading);
}

// The plain reading drops empty paragraphs, blanks before a paragraph's end and byte 0, and
// ends every text with a paragraph end.
bool PlainReadingKeeps(std::span<const uint8_t> text) {
  if (text.empty()) return true;
  if (text.back() != app::ParagraphEnd) return false;
  uint8_t previous = app::ParagraphEnd;
  for (uint8_t c : text) {
    if (c == 0) return false;
    if (c == app::ParagraphEnd && (previous == app::ParagraphEnd || previous == Blank)) {
      return false;
    }
    previous = c;
  }
  return true;
}

std::vector<uint8_t> Cp437Line(const std::string& text, const std::string& what, bool nullBytes) {
  std::vector<uint8_t> bytes(text.size());
  FaultList faults;
  bytes.resize(MapCharacters(
      text, 1, bytes.data(),
      [&](size_t column) { return what + ", character " + std::to_string(column) + ": "; },
      nullBytes, faults));
  faults.ThrowAny();
  return bytes;
}

std::string Utf8FromCp437(const uint8_t* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    AppendUtf8(out, bytes[i] == 0 ? NullSymbol : Cp437ToUnicode(bytes[i]));
  }
  return out;
}

std::string Utf8FromCp437(const std::vector<uint8_t>& bytes) {
  return Utf8FromCp437(bytes.data(), bytes.size());
}

}  // namespace mrz
