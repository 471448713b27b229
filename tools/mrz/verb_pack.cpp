// mrz pack: builds an issue datafile from a manifest and its article sources.
#include <cstdio>
#include <memory>
#include <string>

#include "tools/mrz/input_error.h"
#include "tools/mrz/issue_writer.h"
#include "tools/mrz/manifest.h"
#include "tools/mrz/output_file.h"
#include "tools/mrz/verb.h"

namespace {

struct PackOptions {
  std::string Manifest;
  std::string Output;
};

// Adds a plain "s" unless the value is 1: "1 menu", "0 menus", "2 articles". It suits only words
// with a regular plural.
std::string Count(size_t value, const char* thing) {
  return std::to_string(value) + " " + thing + (value == 1 ? "" : "s");
}

// Reads the manifest, forms the whole datafile in memory and only then writes it, so an InputError
// from the first two steps leaves an existing output alone. Notes go to stderr without changing
// the status; the summary goes to stdout.
int Pack(const PackOptions& options) {
  try {
    mrz::PackedManifest packed = mrz::ReadManifest(options.Manifest, options.Output);
    for (const std::string& note : packed.Notes) {
      std::fprintf(stderr, "mrz pack: %s: note: %s\n", options.Manifest.c_str(), note.c_str());
    }
    std::vector<uint8_t> bytes = mrz::IssueFileBytes(packed.Content);
    mrz::WriteFileAtomically(options.Output, bytes);
    const mrz::IssueContent& content = packed.Content;
    // The seed is padded to eight hex digits, so 255 prints as 0x000000FF.
    std::printf("%s: %s, %s, %s, seed 0x%08X\n", options.Output.c_str(),
                Count(content.Menus.size(), "menu").c_str(),
                Count(content.Articles.size(), "article").c_str(),
                Count(bytes.size(), "byte").c_str(), unsigned(content.Seed));
    return 0;
  } catch (const mrz::InputError& error) {
    std::fprintf(stderr, "mrz pack: %s\n", error.what());
    return 1;
  }
}

void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<PackOptions>();
  CLI::App* pack = root.add_subcommand(
      "pack", "Build an issue datafile (ISSUEnnn.MRZ) from a manifest and its article texts");
  pack->footer("The manifest format is described in docs/MANIFEST.md.");
  pack->add_option("MANIFEST", options->Manifest, "The issue's manifest (TOML)")->required();
  pack->add_option("-o,--output", options->Output, "The issue datafile to write")->required();
  // The callback's copy of the shared_ptr keeps the options alive after Setup returns, until
  // parsing has filled them.
  pack->callback([options, &status] { status = Pack(*options); });
}

mrz::Verb verb("pack", Setup);

}  // namespace
