#pragma once
// The host for people: an SDL2 window that shows the emulated display and types the real
// keyboard into the emulated one. The window exists while the program is in a graphics mode;
// in text mode the terminal is the console. Only this file's implementation sees SDL.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/host_port.h"
#include "platform/machine.h"

namespace host {

struct WindowOptions {
  int Scale = 0;  // 0: the largest whole factor that fits 90% of the desktop
  bool Fullscreen = false;
  std::filesystem::path ShotsDirectory = ".";
  std::string Renderer;  // an SDL render driver, "surface", or "" to choose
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

 private:
  class Session;  // SDL's state, kept out of this header so that only this host sees SDL
  std::unique_ptr<Session> session_;
};

}  // namespace host
