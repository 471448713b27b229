// mrz preview MANIFEST [MODE]: the author's live preview, which is the reader's: this verb
// hands over to `marziplex --watch MANIFEST`, the reader installed or built beside the toolkit.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"

namespace {
namespace fs = std::filesystem;

struct PreviewOptions {
  std::string Manifest;
  std::string Mode;
};

// The reader beside this toolkit: in the same bin/, or in the build tree's src/host.
std::optional<fs::path> FindReader() {
  std::error_code failure;
  fs::path self = fs::read_symlink("/proc/self/exe", failure);
  if (failure) return std::nullopt;
  for (const fs::path& place :
       {self.parent_path() / "marziplex",
        self.parent_path().parent_path().parent_path() / "src/host/marziplex"}) {
    if (access(place.c_str(), X_OK) == 0) return place;
  }
  return std::nullopt;
}

int Preview(const PreviewOptions& options) {
  std::optional<fs::path> reader = FindReader();
  if (!reader) {
    std::fprintf(stderr, "mrz preview: cannot find marziplex beside mrz\n");
    return 1;
  }
  // The manifest's name is one argument of the reader's, whatever it holds: no shell between.
  std::vector<std::string> arguments = {reader->string(), "--watch", options.Manifest};
  if (!options.Mode.empty()) {
    arguments.emplace_back("--");
    arguments.push_back(options.Mode);
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  execv(argv[0], argv.data());
  std::fprintf(stderr, "mrz preview: cannot run %s: %s\n", mrz::Printable(argv[0]).c_str(),
               std::strerror(errno));
  return 1;
}

void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<PreviewOptions>();
  CLI::App* preview = root.add_subcommand(
      "preview",
      "Show an issue in the reader's window while you write it: marziplex --watch MANIFEST packs "
      "it again and reopens the reader at the same screen whenever a file of it is saved");
  preview->add_option("MANIFEST", options->Manifest, "The issue's manifest (TOML)")
      ->required()
      ->check(CLI::ExistingFile);
  preview->add_option("MODE", options->Mode, "The reader's mode: $103, $105 or $107");
  preview->callback([options, &status] { status = Preview(*options); });
}

mrz::Verb verb("preview", Setup);

}  // namespace
