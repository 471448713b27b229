#pragma once
// The fixity and provenance of an output folder, in the manner of a BagIt bag: a
// manifest-sha256.txt of every file the run wrote (its digest and its path below the folder)
// and a bag-info.txt naming the sources, their sizes and digests, the tool, the date and the
// options. With clean, the files an earlier run's manifest names that this run did not write
// are removed first, so the folder holds exactly this run's files; nothing the manifest does
// not name is touched.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mrz/export/export_batch.h"

namespace mrz {

inline constexpr const char* BagManifestName = "manifest-sha256.txt";
inline constexpr const char* BagInfoName = "bag-info.txt";

struct BagRun {
  std::string Verb;
  std::string Options;  // as given, one "name=value" a line
  bool Clean = false;
};

// Throws InputError naming the file when the folder cannot be read or written.
void WriteBag(const std::filesystem::path& output, const std::vector<IssueOutcome>& outcomes,
              const BagRun& run);

// The paths an output folder's manifest names, relative to it; empty when it has none.
std::vector<std::string> ManifestPaths(const std::filesystem::path& output);

}  // namespace mrz
