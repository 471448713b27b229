#pragma once
// Strict checks of what the toolkit writes for other programs to read: UTF-8 as RFC 3629 has it
// and JSON as RFC 8259 has it. A fuzzer's verdict is only as good as these, so they accept
// nothing a strict reader would refuse, and say where they stopped.
#include <string>
#include <string_view>

namespace fuzz_support {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. On failure,
// WHERE is the offset of the first byte that is not.
bool IsUtf8(std::string_view text, size_t& where);

// One JSON value with optional whitespace around it, valid UTF-8 throughout; a \u escape of a
// surrogate must be half of a pair. On failure, ERROR says what was wrong and where.
bool IsJson(std::string_view text, std::string& error);

}  // namespace fuzz_support
