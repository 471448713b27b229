// Arbitrary bytes as a picture file in the emulated PC's folder, loaded into a Bitmap and read
// for its palette. Ending the program with an I/O error is an expected outcome for a damaged
// file; a protection fault (an access outside a block) or a sanitizer report is a finding.
#include <cstdint>
#include <string>

#include "fuzz_pc.h"
#include "gfx/bitmap.h"
#include "gfx/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzPc pc;
  fuzz_support::WriteFile("PICTURE.PCX", data, size);
  pc.RunProgram("PICTURE.PCX", [] {
    gfx::Bitmap bitmap;
    (void)bitmap.LoadImage("PICTURE.PCX");  // only that it holds, whatever it says
  });
  pc.RunProgram("PICTURE.PCX", [] {
    uint8_t palette[256][3] = {};
    gfx::LoadPalette(palette, "picture.pcx");
  });
  pc.InputDone();
  return 0;
}
