// Arbitrary bytes as FONT.DAT in the emulated PC's folder, loaded and used to draw every
// character code into bitmaps large and small, at their edges too. Ending the program with an
// I/O error is an expected outcome for a damaged file (one shorter than the glyph table); a
// protection fault (an access outside a block) or a sanitizer report is a finding.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "platform/machine.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("marziplex-fuzz-font-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// The emulated PC the inputs run on, renewed after a number of I/O error endings (each may
// leave the font file open).
class FuzzPc {
 public:
  FuzzPc() { Renew(); }
  template <typename F>
  void RunProgram(F&& program) {
    try {
      program();
    } catch (const platform::ProgramExit&) {
      if (++exits_ % ExitsPerMachine == 0) Renew();
    }
  }

 private:
  static constexpr int ExitsPerMachine = 256;

  void Renew() {
    scope_.reset();
    machine_.reset();
    platform::MachineConfig config;
    config.Directory = Folder();
    config.MemorySettings.Ceiling = 16u << 20;
    machine_.emplace(config);
    scope_.emplace(*machine_);
  }

  std::optional<platform::Machine> machine_;
  std::optional<platform::MachineScope> scope_;
  int exits_ = 0;
};

std::string EveryCode() {
  std::string text;
  for (int code = 0; code < 256; ++code) text += char(code);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPc pc;
  static const std::string everyCode = EveryCode();
  {
    std::ofstream out(Folder() / "FONT.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  pc.RunProgram([] {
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
  return 0;
}
