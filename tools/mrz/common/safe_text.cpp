/*
 * Walks text one UTF-8 sequence at a time and rewrites what its destination cannot hold.
 * ValidUtf8, Printable and XmlCharacters share one loop: SequenceAt tells how many bytes form a
 * sequence at the position, and those are copied or replaced. A length of 0 makes the loop deal
 * with one byte and step past it, so it moves on whatever the input. JsonQuoted runs ValidUtf8
 * first and can then work on single bytes.
 */
#include "tools/mrz/common/safe_text.h"

#include <cstdint>
#include <cstdio>

namespace mrz {
namespace {

constexpr char32_t Replacement = 0xFFFD;

// The length of the well-formed UTF-8 sequence at TEXT[AT] and its code point, or 0 when the
// byte there starts none (overlong forms, surrogates and values past U+10FFFF included).
size_t SequenceAt(std::string_view text, size_t at, char32_t& code) {
  auto byte = [&](size_t i) { return uint8_t(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and 0xF5
  // upward would pass U+10FFFF, so none of them is a lead.
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the lead's own bits of the code point. For E2 82 AC the length is 3 and the mask 0x0F,
  // which gives 2; the loop then makes 0x82 and 0x20AC.
  code = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

std::string Escaped(const char* format, unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    size_t length = SequenceAt(text, at, code);
    if (length == 0) {
      AppendUtf8(out, Replacement);
      // Only one byte is passed over, so a cut sequence can give several marks: E2 82 before an
      // "A" becomes two U+FFFD and the "A".
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string JsonQuoted(std::string_view text) {
  std::string valid = ValidUtf8(text);
  std::string out = "\"";
  // Bytes can be taken singly because those of a longer sequence are all 0x80 or above and never
  // look like a quote, a backslash or a control code.
  for (char c : valid) {
    auto byte = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += Escaped("\\u%04x", byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    size_t length = SequenceAt(text, at, code);
    // The length is tested first because SequenceAt may leave a half-built code behind when it
    // returns 0.
    bool control = length > 0 && ((code < 0x20 && code != '\n' && code != '\t') ||
                                  (code >= 0x7F && code <= 0x9F));
    if (length == 0 || control) {
      // A C1 code is two bytes in UTF-8: both are shown.
      size_t shown = length == 0 ? 1 : length;
      for (size_t i = 0; i < shown; ++i) out += Escaped("\\x%02X", uint8_t(text[at + i]));
      at += shown;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string XmlCharacters(std::string_view text) {
  auto allowed = [](char32_t code) {
    // No upper bound is needed here, as SequenceAt has already refused values past U+10FFFF.
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    size_t length = SequenceAt(text, at, code);
    if (length == 0 || !allowed(code)) {
      AppendUtf8(out, Replacement);
      at += length == 0 ? 1 : length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace mrz
