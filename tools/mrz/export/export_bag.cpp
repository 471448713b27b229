/*
 * Records an export as a bag: a manifest with a SHA-256 for each listed file, and an info file
 * about the run and its sources. WriteBag gathers the outputs of this run, then either removes
 * files that only the earlier manifest names or keeps listing those still present. It reads every
 * listed file back from disk, so it must run after the outputs are complete. The manifest on disk
 * is what links one run to the next, and is read through ManifestPaths before it is replaced.
 */
#include "tools/mrz/export/export_bag.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>
#include <sstream>

#include "tools/mrz/common/archive_input.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/sha256.h"
#include "tools/mrz/issue/magazine_meta.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;

constexpr const char* ToolVersion = "mrz 1.0.2";

// The outputs' paths below the output folder; an output elsewhere is not the bag's.
std::vector<std::string> RelativeOutputs(const fs::path& output,
                                         const std::vector<IssueOutcome>& outcomes) {
  // The set sorts the paths and drops repeats, so the manifest does not depend on the order of the
  // outcomes.
  std::set<std::string> paths;
  const fs::path base = output.lexically_normal();
  for (const IssueOutcome& outcome : outcomes) {
    for (const std::string& written : outcome.Outputs) {
      // Works on the path's text alone and follows no links. With the output folder "out",
      // "out/a/../b.json" becomes "b.json", while "other/x" becomes "../other/x" and is passed
      // over. The result is empty when one path is absolute and the other is not.
      fs::path relative = fs::path(written).lexically_normal().lexically_relative(base);
      if (relative.empty() || *relative.begin() == "..") continue;
      paths.insert(relative.generic_string());
    }
  }
  return {paths.begin(), paths.end()};
}

// A build that must be reproducible fixes the date with SOURCE_DATE_EPOCH.
std::string Today() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = std::time_t(std::atoll(epoch));
  std::tm utc{};
  // UTC, so that the date does not change with the machine's time zone.
  gmtime_r(&now, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return date;
}

// The magazine's metadata, from the magazine.toml beside the first issue.
std::string MagazineLines(const std::vector<IssueOutcome>& outcomes) {
  if (outcomes.empty()) return "";
  std::optional<MagazineMeta> meta;
  try {
    fs::path folder = fs::path(outcomes.front().File).parent_path();
    // An issue named without a folder has an empty parent path, which stands for the current
    // folder.
    meta = ReadMagazineMeta(folder.empty() ? fs::path(".") : folder);
  } catch (const InputError&) {
    return "";  // the issues' own outcomes say what is wrong with it
  }
  if (!meta) return "";
  std::string lines;
  auto line = [&](const char* label, const std::string& value) {
    if (value.empty()) return;
    std::string flat = value;
    // Each entry is one line of the info file; a line feed inside a description would start a new
    // one.
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    lines += std::string(label) + ": " + flat + "\n";
  };
  line("Title", meta->Title);
  line("Source-Organization", meta->Publisher);
  line("Language", meta->Language);
  line("Date", meta->Date);
  line("Rights", meta->Rights);
  line("External-Description", meta->Description);
  return lines;
}

std::string BagInfo(const std::vector<IssueOutcome>& outcomes, const BagRun& run, size_t files,
                    uintmax_t bytes) {
  std::ostringstream info;
  // Payload-Oxum is the total size, a dot and the number of files: files of 300 and 200 bytes give
  // "500.2".
  info << "Bagging-Date: " << Today() << "\n"
       << "Bag-Software-Agent: " << ToolVersion << " " << run.Verb << "\n"
       << "Payload-Oxum: " << bytes << "." << files << "\n";
  info << MagazineLines(outcomes);
  std::vector<const IssueOutcome*> sources;
  for (const IssueOutcome& outcome : outcomes) sources.push_back(&outcome);
  // Sorted by file name so that the same sources give the same text in whatever order they were
  // handled. Sorting pointers leaves the caller's list as it is.
  std::sort(sources.begin(), sources.end(),
            [](const IssueOutcome* a, const IssueOutcome* b) { return a->File < b->File; });
  for (const IssueOutcome* source : sources) {
    const IssueOutcome& outcome = *source;
    std::error_code error;
    // The error_code form does not throw, so a source that cannot be measured is still listed,
    // with 0 bytes.
    uintmax_t size = fs::file_size(outcome.File, error);
    info << "Source-File: " << ShownNames(outcome.File) << "\n"
         << "Source-Bytes: " << (error ? 0 : size) << "\n"
         << "Source-SHA256: " << outcome.SourceSha256 << "\n";
    if (!outcome.Ok) info << "Source-Failed: " << outcome.Error << "\n";
  }
  std::istringstream options(run.Options);
  for (std::string line; std::getline(options, line);) {
    if (!line.empty()) info << "Option: " << line << "\n";
  }
  return info.str();
}

// Removes what the earlier manifest names and this run did not write.
void RemoveStale(const fs::path& output, const std::vector<std::string>& kept) {
  const std::set<std::string> keep(kept.begin(), kept.end());
  for (const std::string& path : ManifestPaths(output)) {
    if (keep.count(path) != 0) continue;
    fs::path relative(path);
    // Opened again for each path, because the handle is replaced below by that of the subfolder.
    platform::WriteFolder folder = OpenOutputFolder(output);
    if (relative.has_parent_path()) {
      platform::WriteFolder below;
      std::string error;
      // Nothing is created here: when the subfolder is gone or cannot be opened, the path is
      // skipped.
      if (!folder.OpenBelow(relative.parent_path(), false, below, error)) continue;
      folder = std::move(below);
    }
    std::string error;
    folder.RemoveFile(relative.filename().string(), error);
  }
}

}  // namespace

std::vector<std::string> ManifestPaths(const fs::path& output) {
  // Only the folder's own manifest says what may be removed: a link there is not one.
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(output / BagManifestName, error))) return {};
  InputRead read = TryReadInputFile(output / BagManifestName, size_t(1) << 26, "a manifest");
  std::vector<std::string> paths;
  // A manifest that cannot be read, or is over the limit of 64 MB, counts as naming nothing, so no
  // file is removed on its word.
  if (!read.Opened || !read.Problem.empty()) return paths;
  std::istringstream lines(std::string(read.Bytes.begin(), read.Bytes.end()));
  for (std::string line; std::getline(lines, line);) {
    size_t gap = line.find("  ");
    // A line is 64 digits of digest, two spaces and the path. The search stops at the first pair
    // of spaces, so a path may hold further pairs.
    if (gap != 64) continue;
    fs::path path = fs::path(line.substr(gap + 2)).lexically_normal();
    // Normalizing moves any ".." that leads out of the folder to the front, so the first part is
    // enough to test: "a/../../b" becomes "../b" and is refused.
    if (path.empty() || path.is_absolute() || *path.begin() == "..") continue;
    paths.push_back(path.generic_string());
  }
  return paths;
}

void WriteBag(const fs::path& output, const std::vector<IssueOutcome>& outcomes,
              const BagRun& run) {
  std::vector<std::string> paths = RelativeOutputs(output, outcomes);
  // RemoveStale needs the list of this run's files alone; adding the earlier paths to it first
  // would keep everything.
  if (run.Clean) {
    RemoveStale(output, paths);
  } else {
    // The files of earlier runs stay, and so does their place in the manifest.
    for (const std::string& earlier : ManifestPaths(output)) {
      std::error_code error;
      // Files deleted since the earlier run drop out of the manifest here, and so does a path that
      // is now a link, since symlink_status does not follow it.
      if (fs::is_regular_file(fs::symlink_status(output / earlier, error)))
        paths.push_back(earlier);
    }
    std::sort(paths.begin(), paths.end());
    // unique() drops only neighbours that are equal, so the sort must come first. A file written
    // again by this run is in the list twice until here.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  }
  std::string manifest;
  uintmax_t bytes = 0;
  for (const std::string& path : paths) {
    std::optional<std::string> digest = FileSha256(output / path);
    std::error_code error;
    uintmax_t size = fs::file_size(output / path, error);
    // Thrown before either bag file is written, so an earlier manifest is not replaced by one with
    // gaps.
    if (!digest || error) throw InputError((output / path).string() + ": cannot read it back");
    manifest += *digest + "  " + path + "\n";
    bytes += size;
  }
  platform::WriteFolder folder = OpenOutputFolder(output);
  WriteOutput(folder, BagManifestName, manifest);
  // The count and the byte total come from the same list as the manifest, so the two files agree.
  WriteOutput(folder, BagInfoName, BagInfo(outcomes, run, paths.size(), bytes));
}

}  // namespace mrz
