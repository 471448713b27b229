/*
 * Turns each call into a throw, so neither function ever returns.
 */
#include "platform/fault.h"

namespace platform {

void RaiseFault(const std::string& what) { throw Fault(what); }

void Terminate(int status) { throw ProgramExit{status}; }

}  // namespace platform
