#pragma once
// What the tests share: a fresh emulated PC over a temporary folder, installed as the current
// machine, and the build folder, files and commands they look at.
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "platform/machine.h"
#include "support/printers.h"

namespace testing_support {

// The build folder the tests run from (ctest sets MARZIPLEX_BUILD), where the demo and the
// tools are.
inline std::filesystem::path BuildDir() {
  const char* dir = std::getenv("MARZIPLEX_BUILD");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(".");
}

// A file's whole text, "" when it cannot be read.
inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a shell command printed on standard output (its standard error dropped), and its exit
// status (-1 when it did not exit).
struct Command {
  int Status = -1;
  std::string Out;
};
inline Command RunCommand(const std::string& command) {
  Command result;
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Out.append(buffer, n);
  int status = ::pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void WriteFile(const std::string& name, const std::string& text) const;
  std::vector<uint8_t> ReadFile(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Puts the program's state outside the machine back to how a process starts, when made and again
// when gone. Every fixture with a machine holds one, declared after the machine's scope, so
// that the state never reaches from one test into the next.
struct ProgramStateReset {
  ProgramStateReset() { app::ResetProgramState(); }
  ~ProgramStateReset() { app::ResetProgramState(); }
  ProgramStateReset(const ProgramStateReset&) = delete;
  ProgramStateReset& operator=(const ProgramStateReset&) = delete;
};

struct TestMachine {
  explicit TestMachine(platform::Memory::Settings memory = {},
                       std::vector<std::string> parameters = {});
  TempDir Dir;
  platform::Machine Machine;
  platform::MachineScope Scope;
  ProgramStateReset Reset;
};

// The status of the program exit that running f ends in, or -1 when it returns normally.
template <typename F>
int ExitStatusOf(F&& f) {
  try {
    f();
  } catch (const platform::ProgramExit& exit) {
    return exit.Status;
  }
  return -1;
}

}  // namespace testing_support
