// marziplex: the reader on the emulated PC, in a window or headless.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <new>

#include "app/magazine.h"
#include "gfx/graphics_unit.h"
#include "platform/machine.h"
#include "sys/file_services.h"

namespace {

int RunReader(const platform::MachineConfig& config) {
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  try {
    gfx::StartGraphicsUnit();
    auto magazine = std::make_unique<app::Magazine>();
    magazine->Init();
    magazine->Run();
    magazine->Done();
    return 0;
  } catch (const platform::ProgramExit& exit) {
    return exit.Status;
  } catch (const platform::Fault& fault) {
    std::fflush(stdout);
    std::fprintf(stderr, "marziplex: runtime error %d (general protection fault): %s\n",
                 platform::FaultExitStatus, fault.what());
    return platform::FaultExitStatus;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "marziplex: runtime error %d (%s)\n", sys::IoCode::HeapOverflow,
                 sys::IoErrorMeaning(sys::IoCode::HeapOverflow).c_str());
    return sys::IoCode::HeapOverflow;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Marziplex: a full-screen reader for a disk magazine.\n"
               "MODE picks the screen: $103 (800x600), $105 (1024x768), $107 (1280x1024); "
               "anything else gives 640x480.\nQuote it in a shell: marziplex '$103'",
               "marziplex"};
  std::string directory = ".";
  std::vector<std::string> parameters;
  cli.add_option("-C,--dir", directory, "The magazine folder (default: the current directory)")
      ->check(CLI::ExistingDirectory);
  cli.add_option("MODE", parameters, "The program's own parameters; the first picks the mode");
  cli.set_version_flag("--version", "marziplex 1.0.2");
  cli.positionals_at_end(false);
  CLI11_PARSE(cli, argc, argv);

  platform::MachineConfig config;
  config.Directory = directory;
  config.Parameters = parameters;
  return RunReader(config);
}
