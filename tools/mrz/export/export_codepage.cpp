#include "tools/mrz/export/export_codepage.h"

#include <iconv.h>

#include <cstdio>

#include "tools/mrz/issue/article_text.h"

namespace mrz {
namespace {

constexpr const char* Replacement = "\xEF\xBF\xBD";  // U+FFFD

// One byte through iconv; empty when the code page leaves it undefined.
std::string Converted(iconv_t converter, uint8_t code) {
  char in[1] = {char(code)};
  char out[8] = {};
  char* from = in;
  char* to = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for each byte
  if (iconv(converter, &from, &inLeft, &to, &outLeft) == size_t(-1) || inLeft != 0) return "";
  return std::string(out, size_t(to - out));
}

bool IsControl(const std::string& utf8) {
  if (utf8.size() == 1) return uint8_t(utf8[0]) < 0x20 || utf8[0] == 0x7F;
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  return utf8.size() == 2 && uint8_t(utf8[0]) == 0xC2 && uint8_t(utf8[1]) < 0xA0;
}

}  // namespace

CodePage CodePage::WithBlankControls(const std::array<bool, 32>& blank) const {
  CodePage page = *this;
  for (size_t code = 1; code < blank.size(); ++code) {
    if (blank[code] && code != 0x0D) page.table_[code].assign(1, ' ');
  }
  return page;
}

std::optional<CodePage> CodePage::Open(int number, std::string& error) {
  // iconv names the EBCDIC pages with three digits (CP037), the others without padding.
  std::string name = "CP" + std::to_string(number);
  iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == iconv_t(-1) && number < 100) {
    char padded[16];
    std::snprintf(padded, sizeof padded, "CP%03d", number);
    converter = iconv_open("UTF-8", padded);
  }
  if (converter == iconv_t(-1)) {
    error = "--codepage " + std::to_string(number) + ": iconv knows no code page " + name;
    return std::nullopt;
  }
  CodePage page;
  page.number_ = number;
  for (int code = 0; code < 256; ++code) {
    std::string utf8 = Converted(converter, uint8_t(code));
    if (utf8.empty()) {
      utf8 = Replacement;
    } else if (IsControl(utf8)) {
      utf8 = code < 0x80 ? Utf8FromCp437(std::vector<uint8_t>{uint8_t(code)}) : Replacement;
    }
    page.table_[size_t(code)] = utf8;
  }
  iconv_close(converter);
  return page;
}

std::string CodePage::Utf8(std::span<const uint8_t> text) const {
  std::string out;
  out.reserve(text.size());
  for (uint8_t code : text) out += table_[code];
  return out;
}

}  // namespace mrz
