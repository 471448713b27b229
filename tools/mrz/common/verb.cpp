/*
 * Keeps the registered verbs in a list made on first use, so that static Verb objects in any
 * source file can add to it, whichever is constructed first.
 */
#include "tools/mrz/common/verb.h"

namespace mrz {

std::vector<RegisteredVerb>& Verbs() {
  static std::vector<RegisteredVerb> verbs;
  return verbs;
}

Verb::Verb(std::string name, VerbSetup setup) {
  Verbs().push_back(RegisteredVerb{std::move(name), std::move(setup)});
}

}  // namespace mrz
