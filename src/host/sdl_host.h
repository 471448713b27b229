#pragma once
// The host for people: an SDL2 window that shows the emulated display and types the real
// keyboard into the emulated one. The window opens for the first graphics mode or once the text
// screen shows something, and shows the text screen while the card is in text mode; stdout
// gets the same console text. This header keeps SDL out of the files that include it: SDL is
// seen only by the window host's own files, sdl_host.cpp, sdl_present.cpp and sdl_watch.cpp
// (through sdl_session.h, the session they share) and sdl_drivers.cpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <vector>

#include "host/key_codes.h"
#include "platform/host_port.h"
#include "platform/machine.h"

namespace host {

struct WindowOptions {
  int Scale = 0;  // whole pixels only, at this factor; 0: by the scaling rule
  bool Fullscreen = false;
  std::filesystem::path ShotsDirectory = ".";  // taken as named
  std::filesystem::path ShotsBelow;            // a folder of the reader's own in it, or ""
  std::string Renderer;                        // an SDL render driver, "surface", or "" to choose
};

// SDL could not give the reader a display (no X server, an unknown renderer, ...).
class DisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key as the window typed it into the machine: recorded, so that a reader reopened on a
// repacked issue can be brought back to the same screen.
struct TypedKey {
  KeyCode Code;
  bool Down = true;
};

class SdlHost : public platform::HostPort {
 public:
  // Starts SDL's video subsystem; throws DisplayError when there is no usable display.
  SdlHost(platform::Machine& machine, const WindowOptions& options);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  uint64_t NowMicros() override;
  void Idle(uint64_t deadlineMicros) override;
  void Poll() override;
  void Refresh(const platform::FrameView& frame) override;
  void VideoModeChanged(const platform::FrameView& frame) override;

  // The window could not be opened (reported on stderr); the run should not end as a success.
  bool Failed() const;
  // The window's close button (or the desktop's quit) has asked the program to end.
  bool QuitRequested() const;
  // Once the program has ended on its own: when the text screen holds something (a fatal
  // message, an I/O error report), shows it in the window until a key or the close button.
  void ShowEndingTextScreen();

  // Watching a manifest: the window stays open while the reader is run again on a new machine
  // (the repacked issue), which first gets the keys REPLAY at its idle points, one key event
  // at a time, as the program takes them.
  void Reattach(platform::Machine& machine, std::vector<TypedKey> replay);
  // Every key typed since the first run, and how many of them came before its first graphics
  // mode (the first-start prompt's).
  const std::vector<TypedKey>& TypedKeys() const;
  size_t KeysBeforeGraphics() const;
  // From any thread: a watched file changed. The run ends (as a close request does) at the
  // program's next idle point, with ReloadRequested set.
  void WakeForReload();
  bool ReloadRequested() const;
  // The ending text screen was left by the close button, not by a key or a reload.
  bool ClosedAtEnd() const;

 private:
  class Session;  // SDL's state (sdl_session.h), kept out of this header
  std::unique_ptr<Session> session_;
};

}  // namespace host
