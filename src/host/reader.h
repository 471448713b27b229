#pragma once
// The reader on the emulated PC, in a window or headless: what main runs.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/video_card.h"

namespace platform {
class Machine;
}

namespace host {

class SdlHost;

struct ReaderOptions {
  std::filesystem::path Directory = ".";  // the magazine folder, the program's DOS directory
  bool DirectoryGiven = false;            // false: the current folder, by default
  bool Demo = false;                      // the installed demo magazine, through the user's copy
  bool Headless = false;
  std::filesystem::path Watch;     // a manifest to pack and show, again whenever it changes
  std::string Keys;                // the headless key script
  std::filesystem::path KeysFile;  // or a file holding it
  int WatchdogSeconds = 0;         // headless: virtual seconds the program may leave a key untaken
  int Scale = 0;                   // the window's scale factor; 0: the largest that fits
  bool Fullscreen = false;
  std::filesystem::path ShotsDirectory;         // where Print Screen writes; "": DefaultShotsFolder
  std::string Card{platform::DefaultCardName};  // the emulated video card
  std::string Renderer;                         // an SDL render driver or "surface"; "": chosen
  std::vector<std::string> Parameters;          // the program's own command line
  // Tests: called with the emulated PC before a headless run starts (to arm fault hooks).
  std::function<void(platform::Machine&)> PrepareMachine;
};

// Runs the reader to its end and returns the process exit status: the program's own, 216 for
// a protection fault, 203 for heap exhaustion, 0 after a close request (the window's close
// button, the end of the key script) and the orderly shutdown it starts, 2 for a key script
// or host set-up that is unusable, 1 when a headless picture could not be written.
int RunReader(const ReaderOptions& options);

// The reader's window on the machine, its pictures going to the shots folder the options or
// the desktop name; null, with the reason told, when no window can be opened here.
std::unique_ptr<SdlHost> OpenReaderWindow(platform::Machine& machine, const ReaderOptions& options);

}  // namespace host
