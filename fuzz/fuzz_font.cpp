// Arbitrary bytes as FONT.DAT in the emulated PC's folder, loaded and used to draw every
// character code into bitmaps large and small, at their edges too. Ending the program with an
// I/O error is an expected outcome for a damaged file (one shorter than the glyph table); a
// protection fault (an access outside a block) or a sanitizer report is a finding.
#include <cstdint>
#include <string>

#include "fuzz_pc.h"
#include "gfx/bitmap.h"
#include "gfx/font.h"

namespace {

std::string EveryCode() {
  std::string text;
  for (int code = 0; code < 256; ++code) text += char(code);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzPc pc;
  static const std::string everyCode = EveryCode();
  fuzz_support::WriteFile("FONT.DAT", data, size);
  pc.RunProgram("FONT.DAT", [] {
    if (gfx::LoadFont("FONT.DAT")) {
      gfx::Bitmap page, strip;
      if (page.Create(640, 45) && strip.Create(7, 3)) {
        for (uint16_t y : {0, 15, 40}) page.DrawText(uint16_t(y * 3), y, everyCode);
        strip.DrawText(0, 0, everyCode);
        strip.DrawText(5, 2, everyCode);
      }
      gfx::TextWidth(everyCode);
    }
    gfx::FreeFont();
  });
  pc.InputDone();
  return 0;
}
