#pragma once
// The program's state outside the machine: the screen, the font table, the graphics unit's and
// the keyboard driver's globals and the I/O checking. A process ends the program and forgets it
// all; a process that runs the program more than once (the hosts' tests, the fuzzers) puts it
// back with one call.
#include <string>
#include <vector>

namespace app {

// Puts that state back to how a process starts: no screen (one still there is disposed of, so
// the machine it was made on must still be running), no font (its block is not given back: it
// goes with its machine), the units not started, I/O checking on with no error pending.
// Returns the names of the parts that were not so already.
std::vector<std::string> ResetProgramState();

}  // namespace app
