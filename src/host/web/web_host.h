#pragma once
// The host in a web page: the page's canvas instead of a window, its key events instead of
// SDL's, and the browser's event loop instead of a blocking wait. Whenever the program waits,
// the host yields to the browser (the call stack is saved and resumed by Asyncify) until a key
// arrives or the deadline passes, so a reader waiting on a menu costs no CPU.
#include <cstdint>
#include <vector>

#include "host/text_screen.h"
#include "platform/host_port.h"
#include "platform/machine.h"

namespace host {

class WebHost : public platform::HostPort {
 public:
  explicit WebHost(platform::Machine& machine);

  uint64_t NowMicros() override;
  void Idle(uint64_t deadlineMicros) override;
  void Poll() override;
  void Refresh(const platform::FrameView& frame) override;
  void VideoModeChanged(const platform::FrameView& frame) override;
  // Shows the screen as the program left it (its last text screen after a fatal error).
  void ShowLastFrame();

 private:
  void TakeKeys();
  void Present(const platform::FrameView& frame);
  void ShowScreenText();

  platform::Machine& machine_;
  TextScreenPicture textPicture_;
  bool textScreenDue_ = false;
  double start_;
  // Time skipped while the page replays a deep link's keys: the clock runs ahead by this much.
  uint64_t skippedMicros_ = 0;
  bool hurrying_ = false;       // the last wait was one of a deep link's replay
  std::vector<uint32_t> rgba_;  // the frame as the canvas takes it: R, G, B, A bytes
  uint64_t presentedSerial_ = 0;
  bool presentDue_ = true;
  double lastPoll_ = 0;
  uint64_t describedSerial_ = 0;
};

}  // namespace host
