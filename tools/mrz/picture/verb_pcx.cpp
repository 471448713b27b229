// mrz pcx: PNG art to a 256-colour PCX picture in the house palette.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/picture/folder_pictures.h"
#include "tools/mrz/picture/pcx_convert.h"

namespace {

// The picture made is the title picture: a size the reader cuts off is worth a word now.
void WarnOfTitleSize(const mrz::PcxOptions& options) {
  // Runs after MakePcx has written the output, so the size asked for includes a column added for
  // an odd width. When no size can be had it stays silent, and the exit status is left alone: this
  // is advice, not a failure.
  if (options.PaletteOnly || !mrz::IsTitlePictureName(options.Output)) return;
  std::optional<mrz::PictureSize> size = mrz::PcxSize(options.Output);
  std::string problem = size ? mrz::TitlePictureProblem(*size) : "";
  if (!problem.empty()) {
    std::fprintf(stderr, "mrz pcx: %s: warning: %s\n", mrz::Printable(options.Output).c_str(),
                 problem.c_str());
  }
}

void Setup(CLI::App& root, int& status) {
  // The callback runs during parsing, after Setup has returned, so the option values live in
  // shared pointers that the lambda copies. Plain locals would be gone by then, as CLI11 keeps
  // references to them. Only status is captured by reference and has to outlive the parse.
  auto options = std::make_shared<mrz::PcxOptions>();
  auto background = std::make_shared<std::string>();
  CLI::App* pcx = root.add_subcommand(
      "pcx",
      "Turn PNG art into a 256-colour PCX picture in the house palette. Colour 0 is the "
      "background, 249 to 255 the reader's text and highlight colours, 63 to 127 the wave "
      "effect's; the art gets the other entries. An indexed PNG that already keeps to these "
      "entries keeps its indices; other art gets a palette of its own, its colours reduced "
      "by libimagequant when there are too many.");
  pcx->add_option("input", options->Input, "PNG art: indexed, grey, RGB or RGBA")
      ->required()
      ->check(CLI::ExistingFile);
  pcx->add_option("-o,--output", options->Output, "the PCX picture to write")->required();
  pcx->add_flag("--palette-only", options->PaletteOnly,
                "write the picture's palette as a raw 768-byte palette file (6-bit values)");
  pcx->add_flag("--dither", options->Dither,
                "art of more colours than the palette holds: dither (error diffusion) instead of "
                "giving each pixel the nearest colour");
  pcx->add_option("--background", *background,
                  "colour 0 as RRGGBB (default: the indexed art's colour 0, else black)");
  pcx->callback([options, background, &status] {
    // An empty text means the option was not given: Background then stays unset and the conversion
    // chooses colour 0. A text that does not parse ends here with UsageError, before the input is
    // looked at.
    if (!background->empty()) {
      options->Background = mrz::ParseColour(*background);
      if (!options->Background) {
        std::fprintf(stderr, "mrz pcx: --background %s: not a colour of the form RRGGBB\n",
                     background->c_str());
        status = mrz::UsageError;
        return;
      }
    }
    // One string serves both checks: a message from NotRegularFile skips MakePcx through the short
    // circuit, and otherwise MakePcx fills it when it fails.
    std::string error = mrz::NotRegularFile(options->Input, "PNG art");
    std::string note;
    if (!error.empty() || !mrz::MakePcx(*options, error, note)) {
      std::fprintf(stderr, "mrz pcx: %s\n", mrz::Printable(error).c_str());
      status = 1;
      return;
    }
    // The note belongs to a successful run; it goes to stderr and does not change the status.
    if (!note.empty()) std::fprintf(stderr, "mrz pcx: %s\n", mrz::Printable(note).c_str());
    WarnOfTitleSize(*options);
  });
}

mrz::Verb verb("pcx", Setup);

}  // namespace
