#pragma once
// The host without a display: a virtual clock that jumps to each deadline the program waits
// for, and a key script typed whenever the program waits for input. Runs are deterministic and
// never sleep.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "platform/host_port.h"
#include "platform/machine.h"

namespace host {

class HeadlessHost : public platform::HostPort {
 public:
  HeadlessHost(platform::Machine& machine, std::vector<ScriptStep> script);
  // The script is read step by step as the program asks for input.
  HeadlessHost(platform::Machine& machine, KeyScriptReader script);

  uint64_t NowMicros() override { return now_; }
  // Time jumps to the deadline. When the program waits with no keyboard bytes left to deliver,
  // the script goes on: first the release of the key pressed last, then the next steps.
  // Throws QuitRequest once the script has run out.
  void Idle(uint64_t deadlineMicros) override;
  void Poll() override {}
  void Refresh(const platform::FrameView&) override {}
  void VideoModeChanged(const platform::FrameView&) override {}

  // A shot step could not be written (reported on stderr); the run should not end as a
  // success.
  bool Failed() const { return failed_; }

  // With a limit, a program that leaves a typed key untaken for that long in virtual time (a
  // screen that never reads the keyboard) is stopped: the host names the script step it was
  // given last, fails the run and asks the reader to close.
  void SetWatchdog(uint64_t limitMicros) { watchdogMicros_ = limitMicros; }

 private:
  void Type(const std::vector<uint8_t>& bytes);
  void RunSteps();
  void TakeShot(const std::string& file);
  void CheckWatchdog();

  platform::Machine& machine_;
  std::function<std::optional<ScriptStep>()> nextStep_;
  uint64_t now_ = 0;
  uint64_t waitUntil_ = 0;
  std::optional<KeyCode> releaseOwed_;
  bool quitRequested_ = false;
  bool failed_ = false;
  uint64_t watchdogMicros_ = 0;
  uint64_t stepsRun_ = 0;
  uint64_t lastTakenAt_ = 0;  // when the keyboard queue was last seen empty
};

}  // namespace host
