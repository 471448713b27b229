#pragma once
// The program's run on a machine, the same under every host: its units start, the Magazine is
// made, run and shut down, and the way it ended becomes the process's exit status.
#include <string>

#include "platform/host_port.h"
#include "platform/machine.h"

namespace host {

// A message of the host's own on stderr, after what the program wrote to stdout.
void Report(const std::string& message);

// Runs the program on the installed machine and returns its exit status: the program's own,
// 216 for a protection fault, 203 for heap exhaustion, 0 after a close request and the orderly
// shutdown it starts.
int RunProgram();

// The machine idles on the host for as long as this lives.
class HostAttachment {
 public:
  HostAttachment(platform::Machine& machine, platform::HostPort& host) : machine_(machine) {
    machine_.AttachHost(&host);
  }
  ~HostAttachment() { machine_.AttachHost(nullptr); }
  HostAttachment(const HostAttachment&) = delete;
  HostAttachment& operator=(const HostAttachment&) = delete;

 private:
  platform::Machine& machine_;
};

}  // namespace host
