#pragma once
// The characters of an issue's texts as UTF-8, read in a code page of the archivist's choice
// (437, the reader's font, unless told otherwise). The table is generated once through the C
// library's iconv. Codes the code page gives to control characters are taken as the symbols the
// PC shows for them, since the reader's font draws them so; codes it leaves undefined become
// U+FFFD.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mrz {

class CodePage {
 public:
  // The code page "CP<number>" as iconv knows it; empty, with the reason in error, when iconv
  // has no such code page.
  static std::optional<CodePage> Open(int number, std::string& error);

  int Number() const { return number_; }
  const std::string& Utf8(uint8_t code) const { return table_[code]; }

  // The same code page with the codes 01h to 1Fh marked in BLANK shown as a space, as the
  // reader's font shows a glyph it draws as nothing; the paragraph end (0Dh) is left alone.
  CodePage WithBlankControls(const std::array<bool, 32>& blank) const;
  std::string Utf8(std::span<const uint8_t> text) const;

 private:
  int number_ = 437;
  std::array<std::string, 256> table_;
};

}  // namespace mrz
