#pragma once
// The folder and the emulated PC the fuzzers run their inputs on.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/machine.h"

namespace fuzz_support {

// The name is never destroyed: the exit handler that removes the folder runs after the
// destructors of statics made before it, this one's included.
inline const std::filesystem::path& Folder() {
  static const std::filesystem::path& folder = *[] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("marziplex-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(Folder(), error);
    });
    return new std::filesystem::path(path);
  }();
  return folder;
}

inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(Folder() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// A finding: the fuzzer reports the input that broke a promise.
inline void Require(bool promise) {
  if (!promise) std::abort();
}

// Making an emulated PC clears megabytes of video and conventional memory, far more work than
// most inputs, so one PC serves many inputs. It is renewed now and then, long before its DOS
// runs out of file handles (it hands them out in order).
class FuzzPc {
 public:
  FuzzPc() { Renew(); }
  platform::Machine& Machine() { return *machine_; }

  // Runs one program on the PC. Ending with an I/O error is an expected outcome for a damaged
  // file; the file it was reading is closed again.
  template <typename F>
  void RunProgram(const char* fileName, F&& program) {
    try {
      program();
    } catch (const platform::ProgramExit&) {
      CloseFileLeftOpen(fileName);
    }
  }

  void InputDone() {
    if (++inputs_ % InputsPerMachine == 0) Renew();
  }

  // The program ended inside a load and left the file open. It had the handle just before the
  // one a fresh open gets. Closing it keeps the heap as it was before the input, which spares
  // the fuzzer a leak search through the whole PC after each such input.
  void CloseFileLeftOpen(const char* name) {
    platform::Dos& dos = machine_->FileSystem();
    uint16_t probe = 0;
    if (dos.Open(name, probe) != 0) return;
    dos.Close(uint16_t(probe - 1));
    dos.Close(probe);
  }

 private:
  static constexpr int InputsPerMachine = 4096;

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
  int inputs_ = 0;
};

}  // namespace fuzz_support
