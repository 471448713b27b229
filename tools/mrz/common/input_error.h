#pragma once
// The toolkit's one failure kind: input it refuses (a manifest, a source text, an issue file,
// an output it cannot write). The message names the file and says what is wrong; the verb
// prints it and ends with a non-zero status.
#include <stdexcept>
#include <string>
#include <vector>

namespace mrz {

struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every refusal of one reading, so that an author mends them all after one run: each message
// names its own place; what() holds them one a line.
struct InputErrors : InputError {
  explicit InputErrors(std::vector<std::string> messages)
      : InputError(Joined(messages)), Messages(std::move(messages)) {}

  std::vector<std::string> Messages;

 private:
  static std::string Joined(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& message : messages) text += (text.empty() ? "" : "\n") + message;
    return text;
  }
};

// How many refusals one reading names before it stops: enough for a file full of one mistake
// to show its pattern, few enough to read.
inline constexpr size_t ErrorLimit = 20;

// Each message of a refusal: the one of an InputError, or every one of InputErrors.
inline std::vector<std::string> MessagesOf(const InputError& error) {
  if (const auto* several = dynamic_cast<const InputErrors*>(&error)) return several->Messages;
  return {error.what()};
}

}  // namespace mrz
