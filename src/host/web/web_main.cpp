// The reader in a web page: the page has put the magazine's files into /magazine and passes
// the video card's name, then the program's own command line.
#include <emscripten.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/program.h"
#include "host/web/web_host.h"
#include "platform/machine.h"

EM_JS(void, web_program_ended, (int status), { Module.marziplex.programEnded(status); });

namespace {

int RunInPage(int argc, char** argv) {
  platform::MachineConfig config;
  config.Directory = "/magazine";
  if (argc > 1) config.Card = argv[1];
  for (int i = 2; i < argc; ++i) config.Parameters.emplace_back(argv[i]);
  std::unique_ptr<platform::Machine> machine;
  try {
    machine = std::make_unique<platform::Machine>(config);
  } catch (const std::invalid_argument& error) {
    host::Report(error.what());
    return host::UsageError;
  }
  host::WebHost page(*machine);
  host::HostAttachment attachment(*machine, page);
  platform::MachineScope scope(*machine);
  int status = host::RunProgram();
  page.ShowLastFrame();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int status = RunInPage(argc, argv);
  web_program_ended(status);
  return status;
}
