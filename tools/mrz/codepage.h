#pragma once
// Code page 437, the character set of the reader's font: from byte to Unicode and back.
#include <cstdint>
#include <optional>
#include <string>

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
// An ASCII byte is its own character.
std::optional<char32_t> NextUtf8Sequence(const std::string& text, size_t& at);
inline std::optional<char32_t> NextUtf8(const std::string& text, size_t& at) {
  if (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) return char32_t(text[at++]);
  return NextUtf8Sequence(text, at);
}

}  // namespace mrz
