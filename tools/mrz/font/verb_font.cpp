// mrz font: the reader's FONT.DAT from an outline or bitmap font, and its specimen.
#include <cstdio>
#include <memory>

#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/font/font_builder.h"
#include "tools/mrz/font/font_specimen.h"

namespace {

// What the command line fills in. A non-empty Preview switches the verb from building a font to
// drawing a specimen, and Build.Output then names the PNG.
struct FontVerbOptions {
  mrz::FontOptions Build;
  std::string Preview;
  int Scale = 1;
};

void Setup(CLI::App& root, int& status) {
  // Shared because the callback runs during parsing, after Setup has returned; the lambda's copy
  // keeps alive the fields that the options write into. STATUS is captured by reference and must
  // last as long.
  auto options = std::make_shared<FontVerbOptions>();
  options->Build.Input = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  CLI::App* font = root.add_subcommand(
      "font",
      "Make the reader's FONT.DAT from a font: an outline font (TrueType, OpenType) rendered "
      "with three shades of anti-aliasing in colours 253 to 255, or a bitmap font (BDF, PSF1, "
      "PSF2, gzip-compressed or not) in colour 255. The characters are those of code page 437, "
      "every glyph on one baseline in the reader's 15-row text line. With --preview, draw a "
      "specimen of a FONT.DAT as a PNG instead.");
  font->add_option("input", options->Build.Input,
                   "the font to convert (default: DejaVu Sans, from fonts-dejavu-core)");
  font->add_option("-o,--output", options->Build.Output,
                   "the file to write: FONT.DAT, or the specimen PNG with --preview")
      ->required();
  font->add_option("--preview", options->Preview,
                   "draw a specimen of this FONT.DAT (every code, sample lines, the highlight)");
  font->add_option("--scale", options->Scale, "with --preview: pixels per font pixel (1 to 16)")
      ->check(CLI::Range(1, 16));
  font->add_option("--size", options->Build.PixelSize,
                   "outline fonts: the pixel size (default: the largest whose glyphs fit 15 rows)")
      ->check(CLI::Range(mrz::SmallestPixelSize, 200));
  font->add_option("--code255-width", options->Build.Code255Width,
                   "advance width of code 255, the hard space (default 0)")
      ->check(CLI::Range(0, 255));
  font->add_flag("--allow-tall", options->Build.AllowTall,
                 "keep glyphs taller than 15 rows (the reader cuts them where it draws)");
  font->callback([options, &status] {
    // Only the file this run will read is checked: the FONT.DAT with --preview, otherwise the
    // source font, whose default path may not exist on this system.
    std::string error = options->Preview.empty()
                            ? mrz::NotRegularFile(options->Build.Input, "a font")
                            : mrz::NotRegularFile(options->Preview, "a FONT.DAT");
    if (!error.empty()) {
      std::fprintf(stderr, "mrz font: %s\n", mrz::Printable(error).c_str());
      status = 1;
      return;
    }
    // Preview uses only the FONT.DAT, the output and the scale; the input font and the building
    // options have no effect here.
    if (!options->Preview.empty()) {
      mrz::SpecimenOptions specimen{options->Preview, options->Build.Output, options->Scale};
      if (!mrz::WriteSpecimen(specimen, error)) {
        std::fprintf(stderr, "mrz font: %s\n", mrz::Printable(error).c_str());
        status = 1;
      }
      return;
    }
    std::vector<std::string> notes;
    bool built = mrz::BuildFont(options->Build, error, notes);
    // Notes are printed before the result is looked at, so they also appear when writing the
    // output fails afterwards. They leave the status alone.
    for (const std::string& note : notes) {
      std::fprintf(stderr, "mrz font: %s: %s\n", options->Build.Input.c_str(), note.c_str());
    }
    // Only a failure sets the status; on success it keeps the value the caller gave it.
    if (!built) {
      std::fprintf(stderr, "mrz font: %s\n", mrz::Printable(error).c_str());
      status = 1;
    }
  });
}

// Hands Setup to the verb object under the name typed on the command line; nothing else here calls
// it.
mrz::Verb verb("font", Setup);

}  // namespace
