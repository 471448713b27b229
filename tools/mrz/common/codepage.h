#pragma once
// Code page 437, the character set of the reader's font: from byte to Unicode and back.
#include <cstdint>
#include <optional>
#include <string_view>

namespace mrz {

char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 byte for a Unicode character, if it has one. Control codes other than
// carriage return and line feed have none. Printable ASCII is itself, without a look-up: it
// is nearly every character of an article.
std::optional<uint8_t> UnicodeToCp437Beyond(char32_t character);
inline std::optional<uint8_t> UnicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return uint8_t(character);
  return UnicodeToCp437Beyond(character);
}

// Decodes one UTF-8 character at text[at], advancing at; empty when the bytes are not UTF-8.
// An ASCII byte is its own character; two bytes, C2 to DF and one of 80 to BF, spell U+0080 to
// U+07FF, the accented letters among them, the characters an article has most after ASCII.
std::optional<char32_t> NextUtf8Sequence(std::string_view text, size_t& at);
inline std::optional<char32_t> NextUtf8(std::string_view text, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (at < text.size() && byte(at) < 0x80) return char32_t(byte(at++));
  if (at + 1 < text.size() && byte(at) >= 0xC2 && byte(at) <= 0xDF &&
      (byte(at + 1) & 0xC0) == 0x80) {
    at += 2;
    return char32_t((byte(at - 2) & 0x1F) << 6 | (byte(at - 1) & 0x3F));
  }
  return NextUtf8Sequence(text, at);
}

}  // namespace mrz
