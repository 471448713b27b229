#pragma once
// A host for tests of the emulated PC: virtual time that jumps to each idle deadline, a record
// of what the machine asked of it, and an optional hook that types keys while the machine
// idles. After IdleLimit idles it asks the program to quit, so no test can hang.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/machine.h"

namespace testing_support {

class VirtualHost : public platform::HostPort {
 public:
  explicit VirtualHost(platform::Machine& machine, size_t idleLimit = 10000)
      : machine_(machine), idleLimit_(idleLimit) {
    machine_.AttachHost(this);
  }
  ~VirtualHost() override { machine_.AttachHost(nullptr); }
  VirtualHost(const VirtualHost&) = delete;
  VirtualHost& operator=(const VirtualHost&) = delete;

  uint64_t NowMicros() override { return Now; }
  void Idle(uint64_t deadline) override {
    IdleDeadlines.push_back(deadline);
    // A wait for input alone passes one refresh of virtual time, as the headless host's does.
    if (deadline == platform::NoDeadline) deadline = machine_.NextRefreshMicros();
    if (deadline > Now) Now = deadline;
    if (OnIdle) OnIdle(machine_);
    if (IdleDeadlines.size() > idleLimit_) throw platform::QuitRequest{};
  }
  void Poll() override { ++Polls; }
  void Refresh(const platform::FrameView& frame) override {
    RefreshTimes.push_back(Now);
    RefreshSerials.push_back(frame.Serial);
  }
  void VideoModeChanged(const platform::FrameView& frame) override {
    ModeChanges.push_back(frame.Mode);
  }

  uint64_t Now = 0;
  std::function<void(platform::Machine&)> OnIdle;
  std::vector<uint64_t> IdleDeadlines;
  std::vector<uint64_t> RefreshTimes;
  std::vector<uint64_t> RefreshSerials;
  std::vector<uint16_t> ModeChanges;
  int Polls = 0;

 private:
  platform::Machine& machine_;
  size_t idleLimit_;
};

}  // namespace testing_support
