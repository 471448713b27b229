#pragma once
// Issue manifests: the TOML file an author writes to describe an issue (menu position, seed,
// articles and menus; see docs/MANIFEST.md), read into the content `mrz pack` writes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/mrz/issue/issue_writer.h"

namespace mrz {

inline constexpr const char* DefaultCloseText = "Back";

struct PackedManifest {
  IssueContent Content;
  std::optional<uint16_t>
      Issue;  // the issue number, when the manifest or the output name gives one
  std::vector<std::string> Notes;  // things worth telling the author that do not stop the pack
  bool WithinReaderLimits = true;  // false when the manifest allows entry texts past 81
};

// Reads the manifest and the article sources it names (paths relative to the manifest's
// folder, which they may not leave unless allowOutside) and checks everything the reader
// relies on. The output name supplies the issue
// number when the manifest has no `issue`. Throws InputError naming the manifest (and, for a
// source text, the source file, line and column).
PackedManifest ReadManifest(const std::filesystem::path& manifest,
                            const std::filesystem::path& output, bool allowOutside = false);

// The issue number of a name ISSUEnnn.MRZ (any case), nnn from 001 to 999.
std::optional<uint16_t> IssueNumberOfName(const std::filesystem::path& name);

// The seed of an issue whose manifest gives none: fixed for the issue number, so that packing
// the same manifest again gives the same file.
uint32_t DefaultSeed(uint16_t issue);

}  // namespace mrz
