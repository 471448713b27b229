#pragma once
// The faults of one reading, kept so that a run names every one of them (up to ErrorLimit)
// instead of stopping at the first: an author mends them all after one run.
#include <string>
#include <utility>
#include <vector>

#include "tools/mrz/common/input_error.h"

namespace mrz {

class FaultList {
 public:
  // Keeps a fault; at ErrorLimit the reading stops, throwing every fault kept.
  void Keep(std::string message) {
    messages_.push_back(std::move(message));
    if (messages_.size() == ErrorLimit) {
      stopped_ = true;
      messages_.push_back("stopped after " + std::to_string(ErrorLimit) + " errors");
      throw InputErrors(messages_);
    }
  }

  // Runs one part of the reading; a refusal is kept and false returned, so that the reading
  // goes on with the next part.
  template <typename Part>
  bool Attempt(const Part& part) {
    try {
      part();
      return true;
    } catch (const InputError& error) {
      if (stopped_) throw;
      for (std::string& message : MessagesOf(error)) Keep(std::move(message));
      return false;
    }
  }

  [[nodiscard]] bool Empty() const { return messages_.empty(); }

  // Throws the faults kept: one as an InputError, several as InputErrors.
  void ThrowAny() const {
    if (messages_.size() == 1) throw InputError(messages_[0]);
    if (!messages_.empty()) throw InputErrors(messages_);
  }

 private:
  std::vector<std::string> messages_;
  bool stopped_ = false;
};

}  // namespace mrz
