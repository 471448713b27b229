// mrz extract: an issue's articles and menu tree as text, markdown, an HTML page or an EPUB book.
#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/export/export_batch.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/export/export_picture.h"
#include "tools/mrz/issue/issue_manifest.h"

namespace {

namespace fs = std::filesystem;

// The extract verb's settings. FormatName holds the word from the command line, and the callback
// in Setup turns it into Format just before Extract runs, so code past that point reads Format
// alone. CodePage stays text until CodePageNumber has checked it.
struct ExtractOptions {
  mrz::BatchArguments Batch;
  std::string FormatName = "text";
  mrz::ExtractFormat Format = mrz::ExtractFormat::Text;
  std::string CodePage = "437";
  bool ControlPictures = false;
};

// A code page number is decimal, leading zeros and all: "037" is EBCDIC 37, not octal 31.
std::optional<int> CodePageNumber(const std::string& text) {
  // Five digits at most keep the value at 99999 or below, so std::stoi cannot overflow, and the
  // digits-only test rules out signs, spaces and letters that it would accept or throw on. Whether
  // a code page of that number exists is for CodePage::Open to decide.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text, nullptr, 10);
}

// The credits picture the reader shows from its menus, where the magazine has one.
std::optional<mrz::TitlePicture> CreditsPictureFor(const fs::path& issue, mrz::IssueOutcome& out) {
  // A bare file name such as "ISSUE001.DAT" has an empty parent path, so the current folder is
  // searched instead.
  fs::path pcx =
      mrz::FindInFolder(issue.parent_path().empty() ? "." : issue.parent_path(), "credits.pcx");
  // A missing credits picture passes without a note, since not every magazine has one; a picture
  // that is there but cannot be loaded does leave a note.
  if (pcx.empty()) return std::nullopt;
  std::string error;
  std::optional<mrz::TitlePicture> picture = mrz::LoadTitlePicture(pcx, error);
  if (!picture) out.Notes.push_back(error + "; no credits picture");
  return picture;
}

// Looks for the title picture beside the issue. Neither a missing nor an unreadable picture stops
// the export: the result is then empty and the reason goes to the outcome's notes.
std::optional<mrz::TitlePicture> TitlePictureFor(const fs::path& issue, mrz::IssueOutcome& out) {
  fs::path pcx =
      mrz::FindInFolder(issue.parent_path().empty() ? "." : issue.parent_path(), "marziple.pcx");
  if (pcx.empty()) {
    out.Notes.push_back("no marziple.pcx next to the issue: no title picture");
    return std::nullopt;
  }
  std::string error;
  std::optional<mrz::TitlePicture> picture = mrz::LoadTitlePicture(pcx, error);
  if (!picture) out.Notes.push_back(error + "; no title picture");
  return picture;
}

// The codes 01h to 1Fh that the font beside the issue draws as nothing (no advance): the reader
// shows them as blanks. None without a font that can be read.
std::array<bool, 32> BlankControlsOf(const fs::path& issue) {
  // Every entry starts as false, and this untouched array is also the answer when the font is
  // absent, is not a regular file or is shorter than the 256 bytes read below.
  std::array<bool, 32> blank{};
  fs::path font =
      mrz::FindInFolder(issue.parent_path().empty() ? "." : issue.parent_path(), "FONT.DAT");
  if (font.empty() || !mrz::NotRegularFile(font, "a font").empty()) return blank;
  std::ifstream in(font, std::ios::binary);
  std::array<uint8_t, size_t(32) * 8> table{};  // the glyph table's first 32 entries
  if (!in.read(reinterpret_cast<char*>(table.data()), std::streamsize(table.size()))) return blank;
  // Starts at 1, so code 0 is never marked as blank.
  for (size_t code = 1; code < blank.size(); ++code) {
    // Entries are 8 bytes with the advance in bytes 4 and 5; for code 13 those are bytes 108 and
    // 109. The advance is zero exactly when both bytes are, so their order does not matter here.
    blank[code] = (table[code * 8 + 4] | table[code * 8 + 5]) == 0;  // the glyph's advance
  }
  return blank;
}

// Whether the issue's body holds a code shown as a blank: its article texts then no longer hold
// every byte, and the manifest gives the body as it stands.
bool HoldsBlankedCode(const mrz::IssueReport& report, const std::array<bool, 32>& blank) {
  // The carriage return is left out because it ends a paragraph rather than standing for a
  // picture, so a zero advance for it does not count. The size test must come before blank[c], as
  // body bytes go up to 255 and the array has 32 entries.
  return std::any_of(report.Body.begin(), report.Body.end(),
                     [&](uint8_t c) { return c > 0 && c < blank.size() && c != 0x0D && blank[c]; });
}

// The batch job for one issue: reads it, settles what the manifest will hold, writes the chosen
// format and gathers counts, notes and any error. Damage is reported only after writing, so an
// outcome can carry both output files and an error.
mrz::IssueOutcome ExtractOne(const fs::path& file, const ExtractOptions& options,
                             const mrz::CodePage& pictures) {
  mrz::IssueOutcome outcome;
  // With --control-pictures the array stays all false and the font is not read. HoldsBlankedCode
  // is then false too, so the manifest content is left as ReadForExport made it.
  const std::array<bool, 32> blank =
      options.ControlPictures ? std::array<bool, 32>{} : BlankControlsOf(file);
  mrz::ExportedIssue issue = mrz::ReadForExport(file, pictures.WithBlankControls(blank));
  // Content that already carries the raw body needs no replacement. Otherwise the datafile is read
  // again, because its original bytes are what RawContent works from. This has to happen before
  // the export is written from the issue.
  if (issue.Packable && !issue.Packable->RawBody && HoldsBlankedCode(issue.Report, blank)) {
    issue.Packable = mrz::RawContent(
        issue.Report, mrz::ReadInputFile(file, mrz::IssueSizeLimit, "an issue datafile"));
  }
  outcome.Articles = int(issue.Articles.size());
  if (issue.Description.Magazine) {
    outcome.Title = issue.Description.Title;
    outcome.Date = issue.Description.Date;
  }
  outcome.Menus = int(issue.Report.Menus.size());
  platform::WriteFolder output = mrz::OpenOutputFolder(options.Batch.Output);
  switch (options.Format) {
    case mrz::ExtractFormat::Text:
    case mrz::ExtractFormat::Markdown:
      // Plain text takes no pictures, so it gives no notes about missing ones. In the braced list
      // the title picture is loaded before the credits picture, which fixes the order of their
      // notes.
      outcome.Outputs = options.Format == mrz::ExtractFormat::Markdown
                            ? mrz::WriteTextExport(issue, output, true,
                                                   {TitlePictureFor(file, outcome),
                                                    CreditsPictureFor(file, outcome)})
                            : mrz::WriteTextExport(issue, output, false);
      break;
    case mrz::ExtractFormat::Html:
      outcome.Outputs = mrz::WriteHtmlExport(issue, TitlePictureFor(file, outcome), output,
                                             CreditsPictureFor(file, outcome));
      break;
    case mrz::ExtractFormat::Epub:
      outcome.Outputs = mrz::WriteEpubExport(issue, TitlePictureFor(file, outcome), output,
                                             CreditsPictureFor(file, outcome));
      break;
  }
  outcome.Files = int(outcome.Outputs.size());
  // Only problems that begin with "warning: " become notes; rfind with position 0 is a prefix
  // test. Damage takes the other path, through DamageOf into the outcome's error.
  for (const std::string& problem : issue.Problems) {
    if (problem.rfind("warning: ", 0) == 0) outcome.Notes.push_back(problem);
  }
  if (issue.Damaged()) {
    std::string fault = mrz::DamageOf(issue);
    outcome.Error =
        file.string() + ": damaged: " + fault + " (what could be read is in the export)";
  }
  return outcome;
}

// Checks and opens the code page once for the whole batch, so a bad --codepage ends the run with
// status 1 before any issue is read.
int Extract(const ExtractOptions& options) {
  std::string error;
  std::optional<int> number = CodePageNumber(options.CodePage);
  if (!number) {
    std::fprintf(stderr, "mrz extract: --codepage %s: give the code page's number, such as 437\n",
                 mrz::Printable(options.CodePage).c_str());
    return 1;
  }
  std::optional<mrz::CodePage> codePage = mrz::CodePage::Open(*number, error);
  if (!codePage) {
    std::fprintf(stderr, "mrz extract: %s\n", mrz::Printable(error).c_str());
    return 1;
  }
  // The job holds references to this function's locals, so it must not be kept beyond this call.
  auto job = [&](const fs::path& issue) { return ExtractOne(issue, options, *codePage); };
  return mrz::RunBatch("extract", options.Batch, job);
}

void Setup(CLI::App& root, int& status) {
  // The options are parsed after Setup has returned, and CLI11 writes into these fields by
  // reference. The callback's copy of the shared pointer keeps them alive until then.
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* verb = root.add_subcommand(
      "extract",
      "Write an issue's articles and its menu tree out of the datafile: as UTF-8 text (with a "
      "manifest that packs it again), markdown, one HTML page, or an EPUB 3 book. Entries that "
      "point nowhere, unsupported kinds and unreachable articles are listed as such; of a "
      "damaged issue whatever can be read is written, and the status is 1.");
  mrz::AddBatchArguments(*verb, options->Batch);
  verb->add_option("--format", options->FormatName, "text (default), markdown, html or epub")
      ->check(CLI::IsMember({"text", "markdown", "html", "epub"}));
  verb->add_option("--codepage", options->CodePage,
                   "The code page the texts are read in (default 437, the reader's font)");
  verb->add_flag("--control-pictures", options->ControlPictures,
                 "Show the codes 01h to 1Fh as the code page's pictures (☺ ► ◄ ...) even where "
                 "the font beside the issue draws them as nothing (by default they are blanks, "
                 "as the reader shows them)");
  verb->callback([options, &status] {
    const std::map<std::string, mrz::ExtractFormat> formats = {
        {"text", mrz::ExtractFormat::Text},
        {"markdown", mrz::ExtractFormat::Markdown},
        {"html", mrz::ExtractFormat::Html},
        {"epub", mrz::ExtractFormat::Epub}};
    // The IsMember check on --format lets through only the four words in this map, so at() finds
    // its key. A new format has to be added in both places, and in the switch of ExtractOne.
    options->Format = formats.at(options->FormatName);
    status = Extract(*options);
  });
}

// Setup is local to this file and is reached only through this object, which is constructed during
// static initialisation.
mrz::Verb verb("extract", Setup);

}  // namespace
