#include "host/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/program.h"
#include "platform/video_card.h"

#ifndef MARZIPLEX_VERSION
#define MARZIPLEX_VERSION "unknown"
#endif

namespace host {
namespace {

constexpr const char* Description = "Marziplex: a full-screen reader for a disk magazine.";
constexpr const char* Footer =
    "MODE picks the screen: $103 (800x600), $105 (1024x768), $107 (1280x1024);\n"
    "anything else gives 640x480. A shell expands $103, so quote it: marziplex '$103'\n"
    "Keys of a headless script: Esc Enter Space Up Down Left Right Home End PgUp PgDn\n"
    "F1..F12 Backspace Tab, letters, digits, 0xNN (a raw make code), hold:KEY,\n"
    "release:KEY, shot:FILE.png, wait:MS.\n"
    "Exit status: 0 when left, 1 after a fatal error, 2 to 162 for an I/O error, 216\n"
    "for a protection fault, 64 for a usage error, 69 without a display or demo.";

constexpr size_t HelpWidth = 80;
constexpr size_t HelpIndent = 30;  // where CLI11 starts an option's description

// A line of the help longer than a terminal, broken at spaces, its continuations under the
// description column.
std::string Wrapped(const std::string& line) {
  std::string out;
  std::string rest = line;
  while (rest.size() > HelpWidth) {
    size_t cut = rest.rfind(' ', HelpWidth);
    if (cut == std::string::npos || cut <= HelpIndent) break;
    out += rest.substr(0, cut) + "\n";
    rest = std::string(HelpIndent, ' ') + rest.substr(rest.find_first_not_of(' ', cut));
  }
  return out + rest + "\n";
}

// The help as people expect it: the usage line first, then what the program is, then the
// options, every line within the width of a terminal.
class HelpLayout : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    std::string help = make_usage(app, std::move(name)) + "\n" + make_description(app) +
                       make_positionals(app) + make_groups(app, mode) + "\n" + make_footer(app);
    std::istringstream lines(help);
    std::string wrapped;
    for (std::string line; std::getline(lines, line);) wrapped += Wrapped(line);
    return wrapped;
  }
};

// The cards --card takes and names in its help are the platform's profiles, its one list.
std::vector<std::string> CardNames() {
  std::vector<std::string> names;
  for (const platform::CardProfile& profile : platform::CardProfiles()) {
    names.emplace_back(profile.Name);
  }
  return names;
}

// CLI11 shows the names beside the option; the help adds which one is the default.
std::string CardHelp() {
  return "The emulated video card (default: " + std::string(platform::DefaultCardName) + ")";
}

void AddOptions(CLI::App& cli, ReaderOptions& options) {
  CLI::Option* dir = cli.add_option("-C,--dir", options.Directory,
                                    "The magazine: a folder, an archive (.zip .lzh .rar .7z "
                                    ".tar.gz ...) or a folder of archives (default: the "
                                    "current directory)")
                         ->check(CLI::ExistingPath);
  cli.add_flag(
         "--demo", options.Demo,
         "Open the demo magazine that comes with the reader, through a copy in "
         "$XDG_DATA_HOME/marziplex/demo (default ~/.local/share) that the reader may write to")
      ->excludes(dir);
  CLI::Option* headless =
      cli.add_flag("--headless", options.Headless, "Run without a display, on a virtual clock");
  cli.add_option("--watch", options.Watch,
                 "Pack this issue manifest and show it; pack again and reopen the reader at the "
                 "same screen whenever the manifest, a text, the font or a picture is saved")
      ->check(CLI::ExistingFile)
      ->excludes(dir)
      ->excludes(headless);
  CLI::Option* keys =
      cli.add_option("--keys", options.Keys, "The headless key script")->needs(headless);
  cli.add_option("--keys-file", options.KeysFile, "A file holding the headless key script")
      ->check(CLI::ExistingFile)
      ->needs(headless)
      ->excludes(keys);
  cli.add_option("--watchdog", options.WatchdogSeconds,
                 "Headless: fail, naming the script step, when the program leaves a key untaken "
                 "for this many seconds of virtual time")
      ->check(CLI::Range(1, 86400))
      ->needs(headless);
  cli.add_option("--scale", options.Scale,
                 "Whole pixels only, each emulated pixel N x N device pixels (default: the "
                 "largest whole scale that fits the desktop, and the scaling rule once resized)")
      ->check(CLI::Range(1, 16));
  cli.add_flag("--fullscreen", options.Fullscreen, "Start in fullscreen (Alt+Enter toggles)");
  cli.add_option("--shots", options.ShotsDirectory,
                 "Where Print Screen and Ctrl+Shift+S write their pictures (default: the current "
                 "folder when writable and not the source tree, else $XDG_PICTURES_DIR/Marziplex)")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--card", options.Card, CardHelp())->check(CLI::IsMember(CardNames()));
  cli.add_option("--renderer", options.Renderer,
                 "An SDL render driver (opengl, opengles2, software, ...) or 'surface' for "
                 "the plain window framebuffer (default: chosen by the host)");
  cli.add_option("MODE", options.Parameters,
                 "The program's own parameters; the first picks the mode");
  cli.set_version_flag("--version", "marziplex " MARZIPLEX_VERSION);
  cli.positionals_at_end(false);
}

// `marziplex PATH`, as a file manager opens a file: one argument naming an existing folder or
// file is the magazine, not the program's mode. The desktop entry runs `--demo %f`, so a path
// given with --demo is opened instead of the demo.
void TakeMagazineArgument(ReaderOptions& options) {
  if (options.DirectoryGiven || options.Parameters.size() != 1) return;
  std::error_code failure;
  if (!std::filesystem::exists(options.Parameters.front(), failure)) return;
  options.Directory = options.Parameters.front();
  options.DirectoryGiven = true;
  options.Demo = false;
  options.Parameters.clear();
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  CLI::App cli{Description, "marziplex"};
  cli.formatter(std::make_shared<HelpLayout>());
  cli.footer(Footer);
  AddOptions(cli, parsed.Options);
  try {
    cli.parse(argc, argv);
    parsed.Options.DirectoryGiven = cli.count("--dir") > 0;
    TakeMagazineArgument(parsed.Options);
  } catch (const CLI::CallForHelp& help) {
    parsed.ExitNow = cli.exit(help);
  } catch (const CLI::CallForVersion& version) {
    parsed.ExitNow = cli.exit(version);
  } catch (const CLI::ParseError& error) {
    cli.exit(error);  // prints the message and the hint to --help on stderr
    parsed.ExitNow = UsageError;
  }
  return parsed;
}

}  // namespace host
