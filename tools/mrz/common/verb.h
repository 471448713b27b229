#pragma once
// The toolkit's verbs register themselves: each verb_*.cpp defines one static Verb that adds
// its subcommand to the command line.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace mrz {

// Adds a subcommand to root; the callback it sets returns the exit status through `status`.
using VerbSetup = std::function<void(CLI::App& root, int& status)>;

struct Verb {
  Verb(std::string name, VerbSetup setup);
};

struct RegisteredVerb {
  std::string Name;
  VerbSetup Setup;
};
std::vector<RegisteredVerb>& Verbs();

// The status of a command line that cannot be used (an unknown option, a missing argument, a
// value out of range), apart from 1 for refused input: sysexits' EX_USAGE, as the reader's.
inline constexpr int UsageError = 64;

// Prints what CLI11 says of the command line (the help, the version, or the fault with a hint
// to --help) and returns the status to end with: 0 after --help or --version, else UsageError.
inline int EndOfParse(const CLI::App& cli, const CLI::ParseError& error) {
  return cli.exit(error) == 0 ? 0 : UsageError;
}

}  // namespace mrz
