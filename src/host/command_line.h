#pragma once
// marziplex [OPTIONS] [--] [MODE [PARAMETERS...]]: the host's options and the program's own
// command line. Host options never reach the program: it sees only MODE and what follows.
#include <optional>

#include "host/reader.h"

namespace host {

// The options, or the exit status to end with at once (0 after --help or --version,
// UsageError for a usage error, which is reported on stderr).
struct ParsedCommandLine {
  ReaderOptions Options;
  std::optional<int> ExitNow;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace host
