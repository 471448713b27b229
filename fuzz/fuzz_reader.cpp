// Arbitrary bytes as the one issue of a magazine, read by the whole reader under the headless
// host: the list, the menus (submenus, articles, about, credits, unknown kinds) and the article
// viewer, walked by a fixed key script. Every outcome the reader has for a damaged issue (a
// silent refusal, an I/O error ending, a fatal error) is expected; a protection fault, a hang or
// a sanitizer report is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_pc.h"
#include "host/reader.h"

namespace {

// A font whose every printable code is one 3 x 5 block of colour 255, 4 pixels wide.
std::vector<uint8_t> BlockFont() {
  std::vector<uint8_t> font(2048, 0);
  for (int code = 33; code < 255; ++code) font[size_t(8 * code + 4)] = 4;
  font[8 * 32 + 4] = 3;
  const uint8_t glyph[] = {0,  0, 0,  0, 2,  0, 4,  0,  // the trimmed box
                           10, 0, 18, 0, 26, 0, 34, 0, 42, 0};
  font.insert(font.end(), std::begin(glyph), std::end(glyph));
  for (int row = 0; row < 5; ++row) {
    const uint8_t run[] = {1, 0, 0, 3, 0, 255, 255, 255};
    font.insert(font.end(), std::begin(run), std::end(run));
  }
  return font;
}

// A 10 x 5 title picture in colour 1 with a grey palette.
std::vector<uint8_t> TitlePicture() {
  std::vector<uint8_t> pcx(128, 0);
  pcx[0] = 0x0A;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  pcx[8] = 9;   // Xmax
  pcx[10] = 4;  // Ymax
  pcx[65] = 1;
  pcx[66] = 10;
  pcx.insert(pcx.end(), 50, 1);
  pcx.push_back(0x0C);
  for (int i = 0; i < 256; ++i) pcx.insert(pcx.end(), 3, uint8_t(i));
  return pcx;
}

constexpr const char* Walk =
    "Enter Enter Down Enter Enter PgDn End Up Home Esc Right Enter Down Down Enter Space "
    "Down Down Down Enter Space Up Enter F7 F2 F9 F4 F8 F1 F6 F2 F7 F4 Esc Esc Esc Esc Esc "
    "Down Enter Esc Esc Esc Esc";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> font = BlockFont();
  static const std::vector<uint8_t> title = TitlePicture();
  static const std::vector<uint8_t> index = [] {
    std::vector<uint8_t> flags(999, 0);
    flags[0] = 1;
    return flags;
  }();
  fuzz_support::WriteFile("FONT.DAT", font.data(), font.size());
  fuzz_support::WriteFile("MARZIPLE.PCX", title.data(), title.size());
  fuzz_support::WriteFile("MRZ.IDX", index.data(), index.size());
  fuzz_support::WriteFile("ISSUE001.MRZ", data, size);

  host::ReaderOptions options;
  options.Headless = true;
  options.Directory = fuzz_support::Folder();
  options.Keys = Walk;
  int status = host::RunReader(options);
  // 0: read and left in order; 1: a fatal error the reader reports; 100: the file ended inside
  // its header, tables or titles. A fault (216) or anything else is a finding.
  fuzz_support::Require(status == 0 || status == 1 || status == 100);
  return 0;
}
