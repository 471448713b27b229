#pragma once
// The program's run on a machine, the same under every host: its units start, the Magazine is
// made, run and shut down, and the way it ended becomes the process's exit status.
#include <string>

#include "platform/host_port.h"
#include "platform/machine.h"

namespace host {

// The host's own endings, apart from every status the program itself can end with (its
// Fatal codes, the DOS and I/O error numbers 2 to 162, the runtime errors 200 to 216): the
// command line, a key script or a video card that cannot be used (sysexits' EX_USAGE), and a
// display or the installed demo magazine that is not there (EX_UNAVAILABLE).
inline constexpr int UsageError = 64;
inline constexpr int Unavailable = 69;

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
