#pragma once
// The toolkit's one failure kind: input it refuses (a manifest, a source text, an issue file,
// an output it cannot write). The message names the file and says what is wrong; the verb
// prints it and ends with a non-zero status.
#include <stdexcept>
#include <string>

namespace mrz {

struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace mrz
