#include "host/program.h"

#include <cstdio>
#include <memory>
#include <new>

#include "app/magazine.h"
#include "app/program_state.h"
#include "gfx/graphics_unit.h"
#include "platform/fault.h"
#include "sys/file_services.h"
#include "sys/keyboard.h"

namespace host {
namespace {

// How one stage of the program ended, when it did not end the program.
constexpr int Completed = -1;
constexpr int QuitRequested = -2;

}  // namespace

void Report(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "marziplex: %s\n", message.c_str());
}

namespace {

// Runs a stage of the program; the exit status it ends the program with, or Completed, or
// QuitRequested.
template <typename Stage>
int RunStage(Stage&& stage) {
  try {
    stage();
    return Completed;
  } catch (const platform::QuitRequest&) {
    return QuitRequested;
  } catch (const platform::ProgramExit& exit) {
    return exit.Status;
  } catch (const platform::Fault& fault) {
    platform::Pc().Con().Report("runtime error " + std::to_string(platform::FaultExitStatus) +
                                " (general protection fault): " + fault.what());
    return platform::FaultExitStatus;
  } catch (const std::bad_alloc&) {
    platform::Pc().Con().Report("runtime error " + std::to_string(sys::IoCode::HeapOverflow) +
                                " (" + sys::IoErrorMeaning(sys::IoCode::HeapOverflow) + ")");
    return sys::IoCode::HeapOverflow;
  }
}

}  // namespace

// The program's main sequence: the graphics unit and the keyboard unit start, then the
// Magazine is made, run and shut down. A close request while it runs leads to the same orderly
// shutdown.
int RunProgram() {
  // A fatal error or an I/O error ending leaves the screen undisposed, as the program leaves it
  // and the rest of its state to the process's end; the host puts it all back once the program
  // is over, so that the next run in this process starts as a new process would. The display
  // stays as the program left it: putting the old mode back would wipe the text screen that
  // holds the fatal message or the error report.
  // NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): a guard of this block only
  struct ResetLeftoverState {
    ~ResetLeftoverState() {
      if (app::Screen != nullptr) app::Screen->ModeSet = false;
      app::ResetProgramState();
    }
  } resetLeftoverState;
  std::unique_ptr<app::Magazine> magazine;
  int start = RunStage([&] {
    gfx::StartGraphicsUnit();
    sys::StartKeyboardUnit();
    magazine = std::make_unique<app::Magazine>();
    magazine->Init();
  });
  // Closed while starting: there is no reader state to shut down yet.
  if (start == QuitRequested) return 0;
  if (start != Completed) return start;
  int run = RunStage([&] { magazine->Run(); });
  if (run != Completed && run != QuitRequested) return run;
  int done = RunStage([&] { magazine->Done(); });
  return done == Completed || done == QuitRequested ? 0 : done;
}

}  // namespace host
