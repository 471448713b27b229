// mrz meta: writes or updates magazine.toml, the metadata every export of the magazine's issues
// carries, from flags.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/issue/magazine_meta.h"

namespace {

namespace fs = std::filesystem;

// The optional fields tell a flag that was not given from one given with an empty value. Issue
// needs no optional: its flag accepts 1 to 999, so 0 means it was absent.
struct MetaOptions {
  std::string Folder;
  std::optional<std::string> Title, Publisher, Language, Date, Rights, Description;
  int Issue = 0;
  std::optional<std::string> IssueTitle, IssueDate;
};

// An absent flag leaves the field as it was read, while an empty value given on purpose clears it.
void Apply(const std::optional<std::string>& given, std::string& field) {
  if (given) field = *given;
}

// Works as read, change, check, write: the present metadata is loaded, the given flags are laid
// over it, and the whole file is written again.
int Meta(const MetaOptions& options) {
  const fs::path file = fs::path(options.Folder) / mrz::MagazineMetaName;
  try {
    // Tested before any reading, since without a number these values belong to no issue.
    if ((options.IssueTitle || options.IssueDate) && options.Issue == 0) {
      throw mrz::InputError("--issue-title and --issue-date need --issue N");
    }
    // With no metadata to read yet, the update starts from an empty record, so the same path
    // creates the file.
    mrz::MagazineMeta meta = mrz::ReadMagazineMeta(options.Folder).value_or(mrz::MagazineMeta{});
    Apply(options.Title, meta.Title);
    Apply(options.Publisher, meta.Publisher);
    Apply(options.Language, meta.Language);
    Apply(options.Date, meta.Date);
    Apply(options.Rights, meta.Rights);
    Apply(options.Description, meta.Description);
    // The guard keeps 0 from being used as an issue number in meta.Issues.
    if (options.Issue != 0) {
      Apply(options.IssueTitle, meta.Issues[options.Issue].Title);
      Apply(options.IssueDate, meta.Issues[options.Issue].Date);
    }
    // What is written must read back: the same checks as for a file written by hand.
    std::string text = mrz::MagazineMetaText(meta);
    // The parsed result is dropped; the call is there for the InputError it throws. It must stay
    // ahead of WriteOutput, so that a bad value leaves the existing file untouched.
    mrz::ParseMagazineMeta(text, file);
    mrz::WriteOutput(mrz::OpenOutputFolder(options.Folder), mrz::MagazineMetaName, text);
    std::printf("%s: %zu issues described\n", mrz::Printable(file.string()).c_str(),
                meta.Issues.size());
    return 0;
  } catch (const mrz::InputError& error) {
    std::fprintf(stderr, "mrz meta: %s\n", mrz::Printable(error.what()).c_str());
    return 1;
  }
}

// The callback shares ownership of the options, which CLI11 fills by reference after this function
// has returned.
void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<MetaOptions>();
  CLI::App* verb = root.add_subcommand(
      "meta",
      "Write or update FOLDER/magazine.toml, the magazine's metadata that every export of its "
      "issues carries (EPUB, HTML, markdown, JSON and the output folder's bag-info.txt)");
  verb->add_option("FOLDER", options->Folder, "The magazine's folder")->required();
  verb->add_option("--title", options->Title, "The magazine's title");
  verb->add_option("--publisher", options->Publisher, "Who published it");
  verb->add_option("--language", options->Language, "Its language, a tag such as en or de-AT");
  verb->add_option("--date", options->Date, "Its first issue's date, YYYY[-MM[-DD]]");
  verb->add_option("--rights", options->Rights, "Its rights statement");
  verb->add_option("--description", options->Description, "What it is about");
  verb->add_option("--issue", options->Issue, "The issue the next two describe")
      ->check(CLI::Range(1, 999));
  verb->add_option("--issue-title", options->IssueTitle, "That issue's title");
  verb->add_option("--issue-date", options->IssueDate, "That issue's date, YYYY[-MM[-DD]]");
  verb->callback([options, &status] { status = Meta(*options); });
}

mrz::Verb verb("meta", Setup);

}  // namespace
