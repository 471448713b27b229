// Arbitrary bytes as a palette file, read by LoadPalette the three ways it knows: a raw palette
// (a file of exactly 768 or 768 + 64000 bytes), and the palette of a PCX or a PNG picture. The
// first byte picks the size the rest is cut or padded to, so that the raw sizes, which a
// fuzzer would seldom hit by chance, come up as often as the pictures. Ending the program with
// an I/O error is an expected outcome for a damaged picture; a protection fault, a sanitizer
// report or a palette entry changed by a file that holds none is a finding.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_pc.h"
#include "gfx/image_file.h"

namespace {

using fuzz_support::Require;

std::vector<uint8_t> FileOf(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data + 1, data + size);
  switch (data[0] % 3) {
    case 1:
      file.resize(gfx::PaletteBytes, 0);
      break;
    case 2:
      file.resize(gfx::PaletteAndPictureBytes, 0);
      break;
    default:
      break;
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzPc pc;
  if (size == 0) return 0;
  std::vector<uint8_t> file = FileOf(data, size);
  fuzz_support::WriteFile("PALETTE.PAL", file.data(), file.size());
  uint8_t palette[256][3];
  std::memset(palette, 0xA5, sizeof palette);
  bool ended = false;
  pc.RunProgram("PALETTE.PAL", [&] {
    try {
      gfx::LoadPalette(palette, "palette.pal");
    } catch (const platform::ProgramExit& exit) {
      Require(exit.Status == 100);  // a picture that ends too soon
      ended = true;
      throw;
    }
  });
  // A raw palette is taken as it stands: its first 768 bytes are the palette.
  if (!ended && (file.size() == gfx::PaletteBytes || file.size() == gfx::PaletteAndPictureBytes)) {
    Require(std::memcmp(palette, file.data(), gfx::PaletteBytes) == 0);
  }
  // A file of another kind leaves the palette as it was.
  if (!ended && file.size() >= 8 && file[0] != 0x0A && file[0] != 0x89 &&
      file.size() != gfx::PaletteBytes && file.size() != gfx::PaletteAndPictureBytes) {
    for (auto& entry : palette) Require(entry[0] == 0xA5 && entry[1] == 0xA5 && entry[2] == 0xA5);
  }
  pc.InputDone();
  return 0;
}
