#pragma once
// The two ways the emulated PC ends the program: a protection fault (an access outside a
// selector's block, a bad selector) and the DOS "terminate with status" call. Both travel
// to main as exceptions, so the program keeps a single flow of control and tests can catch
// them; nothing else is thrown across a layer.
#include <stdexcept>
#include <string>

namespace platform {

// An access the protected-mode machine refuses. main reports it and exits with status 216,
// the runtime's number for a general protection fault.
class Fault : public std::runtime_error {
 public:
  explicit Fault(const std::string& what) : std::runtime_error(what) {}
};

// DOS function 4Ch: the program ends with this exit status.
struct ProgramExit {
  int Status;
};

[[noreturn]] void RaiseFault(const std::string& what);
[[noreturn]] void Terminate(int status);

inline constexpr int FaultExitStatus = 216;

}  // namespace platform
