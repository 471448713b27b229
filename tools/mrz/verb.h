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

}  // namespace mrz
