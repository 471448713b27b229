/*
 * Turns one set of options into one run of the emulated program and an exit status. RunReader
 * picks the path: watching a manifest, a run on the user's demo copy, a headless run or a window.
 * The headless and window paths each build the machine from the opened magazine source, attach a
 * host to it, enter a machine scope and only then run the program. Set-up failures are reported
 * where they are met and come back as an empty value, which the caller turns into an exit status.
 */
#include "host/reader.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/demo_folder.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "host/program.h"
#include "host/sdl_host.h"
#include "host/shots_folder.h"
#include "host/watch_reader.h"
#include "platform/machine.h"
#include "platform/magazine_source.h"

namespace host {
namespace {

constexpr int HostFailed = 1;

// A start in the current folder that found no magazine there (the code-8 message): one more
// line says where the magazines are.
void SuggestAMagazine(const ReaderOptions& options, int status) {
  // RunReader sets DirectoryGiven for a demo run too, so the hint never follows one.
  if (options.DirectoryGiven || status == 0 || FolderHasIssues(options.Directory)) return;
  platform::Pc().Con().Write(
      "Try marziplex --demo for the demo magazine, or marziplex -C FOLDER.\n");
}

// The user's copy of the installed demo magazine, made or refreshed; empty (reported) when
// there is none to be had.
std::filesystem::path PrepareDemo() {
  std::error_code failure;
  // With an error_code this does not throw: if the link cannot be read, the path is empty and the
  // search goes on with that.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failure);
  std::optional<std::filesystem::path> installed = FindInstalledDemo(executable);
  if (!installed) {
    std::string looked;
    for (const auto& candidate : DemoCandidates(executable))
      looked.append(" ").append(candidate.string());
    Report("the demo magazine is not installed (looked in" + looked + ")");
    return {};
  }
  std::filesystem::path dataHome = UserDataHome();
  if (dataHome.empty()) {
    Report("neither XDG_DATA_HOME nor HOME is set: there is no folder for the demo's copy");
    return {};
  }
  std::string error;
  if (!RefreshDemoCopy(*installed, dataHome, error)) {
    Report(error);
    return {};
  }
  return DemoCopyIn(dataHome);
}

// The script as a stream: the --keys text, or the file, read as the run goes on. Checked whole
// first, so that a bad token is refused before the reader starts.
std::optional<KeyScriptReader> OpenScript(const ReaderOptions& options) {
  std::unique_ptr<std::istream> in;
  std::string error;
  // A file wins over the --keys text when both are given.
  if (options.KeysFile.empty()) {
    in = std::make_unique<std::istringstream>(options.Keys);
  } else {
    in = OpenKeyScriptFile(options.KeysFile, error);
  }
  if (!in) {
    Report(error);
    return std::nullopt;
  }
  KeyScriptReader script(std::move(in));
  try {
    // Failure comes in two forms: false means the script could not be read, while KeyScriptError
    // brings its own message about what is wrong in it.
    if (!script.CheckAll()) {
      Report("cannot read the key script " + options.KeysFile.string());
      return std::nullopt;
    }
  } catch (const KeyScriptError& error) {
    Report(error.what());
    return std::nullopt;
  }
  return script;
}

platform::MachineConfig MachineConfigFor(const ReaderOptions& options,
                                         const platform::MagazineSource& magazine) {
  platform::MachineConfig config;
  // Taken from the opened source, not from options.Directory, so that folder and members belong
  // together.
  config.Directory = magazine.Directory;
  config.Members = magazine.Members;
  config.Parameters = options.Parameters;
  config.Card = options.Card;
  return config;
}

// The emulated PC, or none (reported) when the options name a card it does not have.
std::unique_ptr<platform::Machine> MakeMachine(const ReaderOptions& options) {
  platform::MagazineSource magazine;
  std::string error;
  if (!platform::OpenMagazineSource(options.Directory, magazine, error)) {
    Report(error);
    return nullptr;
  }
  // Only invalid_argument becomes a reported refusal; any other exception passes through to the
  // caller.
  try {
    return std::make_unique<platform::Machine>(MachineConfigFor(options, magazine));
  } catch (const std::invalid_argument& error) {
    Report(error.what());
    return nullptr;
  }
}

int RunHeadless(const ReaderOptions& options) {
  std::optional<KeyScriptReader> script = OpenScript(options);
  if (!script) return UsageError;
  std::unique_ptr<platform::Machine> machine = MakeMachine(options);
  if (!machine) return UsageError;
  if (options.PrepareMachine) options.PrepareMachine(*machine);
  HeadlessHost host(*machine, std::move(*script));
  // Seconds to microseconds, widened before multiplying: 5000 seconds make 5,000,000,000, more
  // than 32 bits hold.
  host.SetWatchdog(uint64_t(options.WatchdogSeconds) * 1000000);
  // Locals are destroyed in reverse order, so the scope and the attachment end before the host and
  // the machine they refer to.
  HostAttachment attachment(*machine, host);
  platform::MachineScope scope(*machine);
  int status = RunProgram();
  SuggestAMagazine(options, status);
  // The program's own status comes first: 216 stays 216 even if the host failed too, and only 0
  // gives way to HostFailed.
  return status == 0 && host.Failed() ? HostFailed : status;
}

int RunInWindow(const ReaderOptions& options) {
  std::unique_ptr<platform::Machine> machine = MakeMachine(options);
  if (!machine) return UsageError;
  // Declared after the machine because the window's session keeps a pointer to it and must be
  // destroyed first.
  std::unique_ptr<SdlHost> host = OpenReaderWindow(*machine, options);
  if (!host) return Unavailable;
  HostAttachment attachment(*machine, *host);
  platform::MachineScope scope(*machine);
  int status = RunProgram();
  SuggestAMagazine(options, status);
  // Waits for a key or a close request if text is left on the screen, so the suggestion has to be
  // written before it.
  host->ShowEndingTextScreen();
  return status == 0 && host->Failed() ? HostFailed : status;
}

}  // namespace

std::unique_ptr<SdlHost> OpenReaderWindow(platform::Machine& machine,
                                          const ReaderOptions& options) {
  ShotsFolder shots = options.ShotsDirectory.empty() ? DefaultShotsFolder(CurrentShotsSetting())
                                                     : ShotsFolder{options.ShotsDirectory, ""};
  // The constructor throws DisplayError for an unknown renderer name as well as for a missing
  // display; both end as null here.
  try {
    return std::make_unique<SdlHost>(
        machine, WindowOptions{options.Scale, options.Fullscreen, shots.Folder, shots.Below,
                               options.Renderer});
  } catch (const DisplayError& error) {
    Report(error.what());
    return nullptr;
  }
}

int RunReader(const ReaderOptions& options) {
  // Watch outranks Demo and Headless.
  if (!options.Watch.empty()) return RunWatching(options);
  if (!options.Demo) return options.Headless ? RunHeadless(options) : RunInWindow(options);
  ReaderOptions demo = options;
  demo.Directory = PrepareDemo();
  if (demo.Directory.empty()) return Unavailable;
  demo.DirectoryGiven = true;
  // Cleared so that the call below takes the ordinary path instead of preparing the copy again
  // without end.
  demo.Demo = false;
  return RunReader(demo);
}

}  // namespace host
