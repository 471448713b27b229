#include "host/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#ifndef MARZIPLEX_VERSION
#define MARZIPLEX_VERSION "unknown"
#endif

namespace host {
namespace {

constexpr const char* Description =
    "Marziplex: a full-screen reader for a disk magazine.\n"
    "MODE picks the screen: $103 (800x600), $105 (1024x768), $107 (1280x1024); anything else\n"
    "gives 640x480. A shell expands $103, so quote it: marziplex '$103'\n"
    "Keys of a headless script: Esc Enter Space Up Down Left Right Home End PgUp PgDn F1..F12\n"
    "Backspace Tab, letters, digits, 0xNN (a raw make code), hold:KEY, release:KEY,\n"
    "shot:FILE.png, wait:MS.";

void AddOptions(CLI::App& cli, ReaderOptions& options) {
  CLI::Option* dir = cli.add_option("-C,--dir", options.Directory,
                                    "The magazine folder (default: the current directory)")
                         ->check(CLI::ExistingDirectory);
  cli.add_flag(
         "--demo", options.Demo,
         "Open the demo magazine that comes with the reader, through a copy in "
         "$XDG_DATA_HOME/marziplex/demo (default ~/.local/share) that the reader may write to")
      ->excludes(dir);
  CLI::Option* headless =
      cli.add_flag("--headless", options.Headless, "Run without a display, on a virtual clock");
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
                 "Where Print Screen writes its pictures (default: the current directory)")
      ->check(CLI::ExistingDirectory);
  cli.add_option("--card", options.Card, "The emulated video card (default: vbe2)")
      ->check(CLI::IsMember(CardNames));
  cli.add_option("--renderer", options.Renderer,
                 "An SDL render driver (opengl, opengles2, software, ...) or 'surface' for "
                 "the plain window framebuffer (default: chosen by the host)");
  cli.add_option("MODE", options.Parameters,
                 "The program's own parameters; the first picks the mode");
  cli.set_version_flag("--version", "marziplex " MARZIPLEX_VERSION);
  cli.positionals_at_end(false);
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  CLI::App cli{Description, "marziplex"};
  AddOptions(cli, parsed.Options);
  try {
    cli.parse(argc, argv);
    parsed.Options.DirectoryGiven = cli.count("--dir") > 0;
  } catch (const CLI::CallForHelp& help) {
    parsed.ExitNow = cli.exit(help);
  } catch (const CLI::CallForVersion& version) {
    parsed.ExitNow = cli.exit(version);
  } catch (const CLI::ParseError& error) {
    cli.exit(error);  // prints the message and the hint to --help on stderr
    parsed.ExitNow = 2;
  }
  return parsed;
}

}  // namespace host
