// Arbitrary bytes as a magazine's archive: listed, its magazine folder chosen, every member
// read back. A member that reads must be as long as its listing said and within the reader's
// limit; a damaged one must say why. A crash, a hang, a sanitizer report or memory without
// bound is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/archive_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto source = platform::ArchiveSource::OpenBytes(std::vector<uint8_t>(data, data + size), error);
  if (!source) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (size_t i = 0; i < source->Members().size(); ++i) {
    std::vector<uint8_t> bytes;
    std::string problem;
    if (source->Read(i, bytes, problem)) {
      if (bytes.size() != source->Members()[i].Size && source->Members()[i].Size != 0) {
        std::abort();
      }
      if (bytes.size() > platform::MemberSizeLimit) std::abort();
    } else if (problem.empty() || !bytes.empty()) {
      std::abort();
    }
  }
  return 0;
}
