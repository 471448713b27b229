// The reader in a web page: the page has put the magazine's files into /magazine and passes
// the video card's name, then the program's own command line.
#include <emscripten.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/program.h"
#include "host/scaling.h"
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

// The scaling rule for the page, which counts CSS pixels at its devicePixelRatio, one field of
// the fit at a time: 0 X, 1 Y, 2 Width, 3 Height (device pixels), 4 the whole scale, 5 whether
// the picture is resampled. The page asks on every layout change, and the window's rule and the
// page's never drift apart.
extern "C" EMSCRIPTEN_KEEPALIVE int marziplex_fit(int frameWidth, int frameHeight, int spaceWidth,
                                                  int spaceHeight, double density, int wholePixels,
                                                  int field) {
  host::Fit fit =
      host::FitFrame(frameWidth, frameHeight, spaceWidth, spaceHeight, density,
                     wholePixels != 0 ? host::Scaling::WholePixels : host::Scaling::Fill);
  const int fields[] = {fit.Place.X,      fit.Place.Y, fit.Place.Width,
                        fit.Place.Height, fit.Scale,   fit.Resampled ? 1 : 0};
  return field >= 0 && field < 6 ? fields[field] : 0;
}

int main(int argc, char** argv) {
  int status = RunInPage(argc, argv);
  web_program_ended(status);
  return status;
}
