// mrz render: every page of an issue's articles and every menu, as the reader shows them.
#include <memory>

#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/export/export_batch.h"
#include "tools/mrz/export/export_render.h"
#include "tools/mrz/issue/issue_reader.h"

namespace {

namespace fs = std::filesystem;

// The render verb's settings. An Article of -1 and a Page of 0 mean "not given": articles count
// from 0 and pages from 1, so neither value can be a real choice.
struct RenderVerbOptions {
  mrz::BatchArguments Batch;
  std::string Font;
  std::string Palette;
  std::string Mode = "101";
  int Article = -1;
  int Page = 0;
};

// Turns the command line's settings into RenderOptions once, then draws each issue of the batch
// with them.
int Render(const RenderVerbOptions& options) {
  mrz::RenderOptions render;
  render.Font = options.Font;
  render.Palette = options.Palette;
  // The mode is read as hexadecimal, so "101" becomes 0x101, which is 257. The IsMember check in
  // Setup limits the text to four values, all of which parse and fit in 16 bits.
  render.Mode = uint16_t(std::stoi(options.Mode, nullptr, 16));
  // Article and Page are set only when given; otherwise the defaults of RenderOptions stand.
  if (options.Article >= 0) render.Article = options.Article;
  if (options.Page > 0) render.Page = options.Page;
  auto job = [&](const fs::path& issue) {
    mrz::RenderCounts counts = mrz::RenderIssue(issue, render, options.Batch.Output);
    mrz::IssueOutcome outcome;
    outcome.Articles = counts.Articles;
    outcome.Pages = counts.Pages;
    outcome.Menus = counts.Menus;
    outcome.Files = counts.Files;
    outcome.Outputs = counts.Outputs;
    outcome.Notes = counts.Notes;
    // The warnings extract gives for the issue, so that a run of either says what is odd in it.
    for (const mrz::IssueFinding& finding :
         mrz::ReadIssue(mrz::ReadInputFile(issue, mrz::IssueSizeLimit, "an issue datafile"))
             .Findings) {
      // Findings of other levels are not noted here. The "warning: " prefix is the same one that
      // extract picks its notes by.
      if (finding.Severity == mrz::IssueFinding::Level::Warning) {
        outcome.Notes.push_back("warning: " + finding.Where + ": " + finding.What);
      }
    }
    return outcome;
  };
  return mrz::RunBatch("render", options.Batch, job);
}

void Setup(CLI::App& root, int& status) {
  // Shared with the callback, because the options are filled in and used only after Setup has
  // returned.
  auto options = std::make_shared<RenderVerbOptions>();
  CLI::App* verb = root.add_subcommand(
      "render",
      "Draw every page of every article exactly as the reader's viewer shows it in a screen "
      "mode, and every menu as the reader draws it, as indexed PNGs in the title picture's "
      "palette: FOLDER/ISSUEnnn/article-NN-page-KKK.png and menu-NN.png.");
  mrz::AddBatchArguments(*verb, options->Batch);
  verb->add_option("--font", options->Font, "The font (default: FONT.DAT next to the issue)");
  verb->add_option("--palette", options->Palette,
                   "The picture or palette file the colours come from (default: marziple.pcx "
                   "next to the issue)");
  verb->add_option("--mode", options->Mode,
                   "The screen mode: 101 (640x480, default), 103 (800x600), 105 (1024x768), "
                   "107 (1280x1024)")
      ->check(CLI::IsMember({"101", "103", "105", "107"}));
  // The range starts at 0, so the -1 that means "all articles" cannot be typed; in the same way
  // --page starts at 1 and keeps 0 for "all pages".
  verb->add_option("--article", options->Article, "Only this article (numbered from 0)")
      ->check(CLI::Range(0, 98));
  verb->add_option("--page", options->Page, "Only this page of each article (numbered from 1)")
      ->check(CLI::Range(1, 100000));
  verb->callback([options, &status] { status = Render(*options); });
}

mrz::Verb verb("render", Setup);

}  // namespace
