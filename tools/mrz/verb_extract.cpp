// mrz extract: an issue's articles and menu tree as text, markdown, an HTML page or an EPUB book.
#include <map>
#include <memory>
#include <optional>

#include "tools/mrz/export_batch.h"
#include "tools/mrz/export_formats.h"
#include "tools/mrz/export_picture.h"
#include "tools/mrz/input_error.h"
#include "tools/mrz/output_file.h"
#include "tools/mrz/safe_text.h"
#include "tools/mrz/verb.h"

namespace {

namespace fs = std::filesystem;

// FormatName holds the word as typed; Format is set from it in Setup's callback, just before
// Extract runs. CodePage stays text until CodePageNumber has checked it.
struct ExtractOptions {
  mrz::BatchArguments Batch;
  std::string FormatName = "text";
  mrz::ExtractFormat Format = mrz::ExtractFormat::Text;
  std::string CodePage = "437";
};

// A code page number is decimal, leading zeros and all: "037" is EBCDIC 37, not octal 31.
std::optional<int> CodePageNumber(const std::string& text) {
  // At most five digits means at most 99999, so stoi below can neither overflow nor throw. "65001"
  // passes; "", "+437" and "123456" give nullopt.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text, nullptr, 10);
}

// The credits picture the reader shows from its menus, where the magazine has one.
std::optional<mrz::TitlePicture> CreditsPictureFor(const fs::path& issue, mrz::IssueOutcome& out) {
  // An issue given as a bare file name has an empty parent path, so the current folder is searched
  // instead.
  fs::path pcx =
      mrz::FindInFolder(issue.parent_path().empty() ? "." : issue.parent_path(), "credits.pcx");
  // Having no credits picture is normal and leaves no note, unlike a missing title picture; only
  // one that fails to load is noted.
  if (pcx.empty()) return std::nullopt;
  std::string error;
  std::optional<mrz::TitlePicture> picture = mrz::LoadTitlePicture(pcx, error);
  if (!picture) out.Notes.push_back(error + "; no credits picture");
  return picture;
}

// Both a missing and an unreadable picture end in a note and nullopt, so the export goes on
// without a title picture rather than failing.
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

// Exports one issue and gathers what the batch reports about it. Damage does not stop the work:
// the export is written from whatever ReadForExport recovered, and only afterwards is
// outcome.Error set, so a result can carry both outputs and an error.
mrz::IssueOutcome ExtractOne(const fs::path& file, const ExtractOptions& options,
                             const mrz::CodePage& codePage) {
  mrz::IssueOutcome outcome;
  mrz::ExportedIssue issue = mrz::ReadForExport(file, codePage);
  outcome.Articles = int(issue.Articles.size());
  // Title and date are passed on only when the issue's description has its Magazine mark;
  // otherwise they keep their defaults.
  if (issue.Description.Magazine) {
    outcome.Title = issue.Description.Title;
    outcome.Date = issue.Description.Date;
  }
  outcome.Menus = int(issue.Report.Menus.size());
  // The output is opened after the issue has been read, so an exception while reading leaves the
  // output folder untouched.
  platform::WriteFolder output = mrz::OpenOutputFolder(options.Batch.Output);
  switch (options.Format) {
    case mrz::ExtractFormat::Text:
    case mrz::ExtractFormat::Markdown:
      outcome.Outputs =
          mrz::WriteTextExport(issue, output, options.Format == mrz::ExtractFormat::Markdown);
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
  // Problems carry their severity as a prefix, and rfind with position 0 tests just the start of
  // the text. Warnings become notes with the prefix kept; errors are left to the damage check
  // below.
  for (const std::string& problem : issue.Problems) {
    if (problem.rfind("warning: ", 0) == 0) outcome.Notes.push_back(problem);
  }
  if (issue.Damaged()) {
    // LoadFault is the fallback; the first problem marked "error: " replaces it. substr(7) drops
    // those seven characters, so "error: short file" is reported as "short file".
    std::string fault = issue.LoadFault;
    for (const std::string& problem : issue.Problems) {
      if (problem.rfind("error: ", 0) == 0) {
        fault = problem.substr(7);
        break;
      }
    }
    outcome.Error =
        file.string() + ": damaged: " + fault + " (what could be read is in the export)";
  }
  return outcome;
}

// Checks and opens the code page once, before the batch starts, so a bad --codepage fails with a
// single message and no issue is touched.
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
  // The job borrows options and codePage by reference; both live in or above this call, so they
  // outlast RunBatch.
  auto job = [&](const fs::path& issue) { return ExtractOne(issue, options, *codePage); };
  return mrz::RunBatch("extract", options.Batch, job);
}

void Setup(CLI::App& root, int& status) {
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
  // The lookup with at() cannot miss, because IsMember has already refused other words and the
  // default "text" is in the map. A new format needs an entry in the IsMember list, in this map
  // and in ExtractOne's switch.
  verb->callback([options, &status] {
    const std::map<std::string, mrz::ExtractFormat> formats = {
        {"text", mrz::ExtractFormat::Text},
        {"markdown", mrz::ExtractFormat::Markdown},
        {"html", mrz::ExtractFormat::Html},
        {"epub", mrz::ExtractFormat::Epub}};
    options->Format = formats.at(options->FormatName);
    status = Extract(*options);
  });
}

mrz::Verb verb("extract", Setup);

}  // namespace
