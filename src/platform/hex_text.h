// Numbers in hexadecimal as the machine's fault reports and the toolkit's listings print them:
// upper-case digits, padded with zeros to the given width, with no prefix or suffix (a report
// adds the "h" of its addresses, a listing the "0x" of its values).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

inline std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
  return text;
}

}  // namespace platform
