#pragma once
// Code page 437, the character set of the reader's font: from byte to Unicode and back.
#include <cstdint>
#include <optional>
#include <string>

namespace mrz {

char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 byte for a Unicode character, if it has one. Control codes other than
// carriage return and line feed have none.
std::optional<uint8_t> UnicodeToCp437(char32_t character);

// Decodes one UTF-8 character at text[at], advancing at; empty when the bytes are not UTF-8.
std::optional<char32_t> NextUtf8(const std::string& text, size_t& at);

}  // namespace mrz
