// Arbitrary bytes as a picture file in the emulated PC's folder, loaded into a Bitmap and read
// for its palette. Ending the program with an I/O error is an expected outcome for a damaged
// file; a protection fault (an access outside a block) or a sanitizer report is a finding.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "gfx/bitmap.h"
#include "gfx/image_file.h"
#include "platform/machine.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("marziplex-fuzz-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// The emulated PC the inputs run on. A program that ends with an I/O error may leave a file
// open, so the machine is made afresh after a number of such endings; that bounds the files
// left open without paying for a new machine per input (it costs more than most inputs).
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
    // Huge headers stay quick: their pictures simply fail to be created.
    config.MemorySettings.Ceiling = 16u << 20;
    machine_.emplace(config);
    scope_.emplace(*machine_);
  }

  std::optional<platform::Machine> machine_;
  std::optional<platform::MachineScope> scope_;
  int exits_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPc pc;
  {
    std::ofstream out(Folder() / "PICTURE.PCX", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  pc.RunProgram([] {
    gfx::Bitmap bitmap;
    bitmap.LoadImage("PICTURE.PCX");
  });
  pc.RunProgram([] {
    uint8_t palette[256][3] = {};
    gfx::LoadPalette(palette, "picture.pcx");
  });
  return 0;
}
