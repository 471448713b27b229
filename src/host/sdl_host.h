#pragma once
// The host for people: an SDL2 window that shows the emulated display and types the real
// keyboard into the emulated one. The window opens for the first graphics mode or once the text
// screen shows something, and shows the text screen while the card is in text mode; stdout
// gets the same console text. Only this file's implementation sees SDL.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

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

 private:
  class Session;  // SDL's state, kept out of this header so that only this host sees SDL
  std::unique_ptr<Session> session_;
};

}  // namespace host
