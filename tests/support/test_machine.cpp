/*
 * Makes and removes the temporary folder a test works in, copies whole files in and out of it byte
 * for byte, and builds the emulated PC over it. The folder's path goes through ConfigFor into the
 * machine's configuration, so a file written through the TempDir lies in the directory the machine
 * is given.
 */
#include "support/test_machine.h"

#include <unistd.h>

#include <random>

namespace testing_support {
namespace {
platform::MachineConfig ConfigFor(const std::filesystem::path& dir,
                                  platform::Memory::Settings memory,
                                  std::vector<std::string> parameters) {
  platform::MachineConfig config;
  config.Directory = dir;
  config.MemorySettings = memory;
  config.Parameters = std::move(parameters);
  return config;
}
}  // namespace

TempDir::TempDir() {
  std::random_device random;
  // The process number keeps test programs running side by side apart, the random number the
  // folders within one program.
  path_ = std::filesystem::temp_directory_path() /
          ("marziplex-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // A destructor must not throw, so both calls report into error. The owner's rights come back
  // first, since a test may have taken them off the folder, and then nothing could be removed from
  // it.
  std::error_code error;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void TempDir::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void TempDir::WriteFile(const std::string& name, const std::string& text) const {
  WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TempDir::ReadFile(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Dir is declared before Machine, so the folder exists when its path is read here, and it is
// removed only after the machine is gone.
TestMachine::TestMachine(platform::Memory::Settings memory, std::vector<std::string> parameters)
    : Machine(ConfigFor(Dir.Path(), memory, std::move(parameters))), Scope(Machine) {}

}  // namespace testing_support
