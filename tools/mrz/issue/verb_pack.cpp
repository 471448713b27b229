// mrz pack: builds an issue datafile from a manifest and its article sources.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

// Output may stay empty only when Check is set; Pack enforces this, as neither flag is marked
// required.
struct PackOptions {
  std::string Manifest;
  std::string Output;
  bool Check = false;
  bool AllowOutside = false;
};

// Adds an s for every value but one: 0 gives "0 menus", 1 gives "1 menu". It suits only words with
// a regular plural.
std::string Count(size_t value, const char* thing) {
  return std::to_string(value) + " " + thing + (value == 1 ? "" : "s");
}

// Carries the manifest through reading, building and writing. Faults raised on the way as
// InputError meet in the one handler below, which turns them into messages and status 1.
int Pack(const PackOptions& options) {
  const std::string manifest = mrz::Printable(options.Manifest);
  try {
    if (options.Output.empty() && !options.Check) {
      throw mrz::InputError("give the issue to write with -o, or --check to only check it");
    }
    mrz::PackedManifest packed =
        mrz::ReadManifest(options.Manifest, options.Output, options.AllowOutside);
    // Notes are remarks, not faults: they go to stderr and leave the exit status alone.
    for (const std::string& note : packed.Notes) {
      std::fprintf(stderr, "mrz pack: %s: note: %s\n", manifest.c_str(),
                   mrz::Printable(note).c_str());
    }
    // The bytes are built even with --check, so a check also runs the writer's limits and the size
    // test below. Only the writing is skipped.
    std::vector<uint8_t> bytes = mrz::IssueFileBytes(packed.Content, packed.WithinReaderLimits);
    // An issue of exactly IssueSizeLimit bytes passes. The test comes before the write, so an
    // oversized issue never replaces an existing file.
    if (bytes.size() > mrz::IssueSizeLimit) {
      throw mrz::InputError(manifest + ": the issue would have " + std::to_string(bytes.size()) +
                            " bytes; the reader holds at most " +
                            mrz::SizeText(mrz::IssueSizeLimit));
    }
    if (!options.Check) mrz::WriteFileAtomically(options.Output, bytes);
    const mrz::IssueContent& content = packed.Content;
    // The summary names the file written, or the manifest when nothing was written.
    std::string subject =
        options.Check ? manifest + " (checked, not written)" : mrz::Printable(options.Output);
    std::printf("%s: %s, %s, %s, seed 0x%08X\n", subject.c_str(),
                Count(content.Menus.size(), "menu").c_str(),
                Count(content.Articles.size(), "article").c_str(),
                Count(bytes.size(), "byte").c_str(), unsigned(content.Seed));
    return 0;
  } catch (const mrz::InputError& error) {
    // Each fault on a line of its own, so that an editor can step through them.
    std::vector<std::string> messages = mrz::MessagesOf(error);
    // One exception can carry several faults, which MessagesOf separates again.
    for (const std::string& message : messages) {
      std::fprintf(stderr, "mrz pack: %s\n", mrz::Printable(message).c_str());
    }
    // A total is printed only for two or more messages, as a single one needs no count.
    if (messages.size() > 1) {
      std::fprintf(stderr, "mrz pack: %s\n", Count(messages.size(), "error").c_str());
    }
    return 1;
  }
}

void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<PackOptions>();
  CLI::App* pack = root.add_subcommand(
      "pack", "Build an issue datafile (ISSUEnnn.MRZ) from a manifest and its article texts");
  pack->footer(
      "The manifest format is described in mrz(1) and in MANIFEST.md (docs/ of the sources, "
      "/usr/share/doc/marziplex when installed).");
  pack->add_option("MANIFEST", options->Manifest, "The issue's manifest (TOML)")->required();
  pack->add_option("-o,--output", options->Output,
                   "The issue datafile to write; a device or FIFO is written through, a link is "
                   "followed to its file");
  pack->add_flag("--check", options->Check,
                 "Check the manifest and its texts and report the issue, without writing it");
  pack->add_flag("--allow-outside", options->AllowOutside,
                 "Let the manifest name texts outside its own folder");
  // Runs once the options are parsed; capturing the shared pointer by value keeps them alive after
  // Setup returns.
  pack->callback([options, &status] { status = Pack(*options); });
}

mrz::Verb verb("pack", Setup);

}  // namespace
