// mrz info: what an issue datafile holds, and what in it the reader would trip over.
#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/issue_file.h"
#include "platform/dos_folder.h"
#include "platform/hex_text.h"
#include "tools/mrz/common/archive_input.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/verb.h"
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/entry_target.h"
#include "tools/mrz/issue/issue_reader.h"
#include "tools/mrz/picture/folder_pictures.h"

namespace {

namespace fs = std::filesystem;

// One run's arguments: CLI11 fills them while parsing, and InfoOnArchive copies them once per
// issue, changing only File.
struct InfoOptions {
  std::string File;
  bool Json = false;
};

// The issue's bytes are CP437 and become UTF-8 here, so the result can be longer in bytes than on
// screen. That is why Padded counts characters.
std::string Quoted(const std::vector<uint8_t>& text) {
  return "\"" + mrz::Utf8FromCp437(text) + "\"";
}

// What choosing the entry does in the reader, in the listing's words.
std::string ActionOf(const mrz::IssueEntry& entry, const mrz::IssueReport& report) {
  using What = mrz::EntryTarget::What;
  // What Number means depends on Kind: a menu, an article, the entry's argument or, for
  // Unsupported, the entry's kind.
  const mrz::EntryTarget target = mrz::TargetOf(entry, report);
  const std::string n = std::to_string(target.Number);
  switch (target.Kind) {
    case What::Separator:
      return "separator";
    case What::Submenu:
    case What::MissingMenu:
      return "submenu " + n;
    case What::Article:
      // The index is not checked here, so it relies on TargetOf answering Article only for a
      // number below report.Articles.size(). MissingArticle prints the number without a title.
      return "article " + n + " " + Quoted(report.Articles[size_t(target.Number)].Title);
    case What::MissingArticle:
      return "article " + n;
    case What::Credits:
      return "credits";
    case What::About:
      return "about";
    case What::Nothing:
      return "nothing (kind 2, argument " + n + ")";
    case What::NeverSelectable:
      return "never selectable (kind 128, argument " + n + ")";
    case What::Close:
      // The usual argument gives the bare word; any other value still closes but is shown, so that
      // an odd entry stands out in the listing.
      return target.Number == app::CloseArgument ? "close" : "close (argument " + n + ")";
    case What::Unsupported:
      break;
  }
  // Here n is the entry's kind rather than its argument, which is why the argument is taken from
  // the entry itself.
  return "unsupported (kind " + n + ", argument " + std::to_string(entry.Argument) + ")";
}

// Pads to a width in characters (the texts are UTF-8, so bytes would not line up).
std::string Padded(const std::string& text, size_t width) {
  size_t characters = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 and they are
  // not counted. For "é", 0xC3 counts as one and 0xA9 as none, giving one character from two
  // bytes.
  for (unsigned char byte : text) characters += (byte & 0xC0) != 0x80 ? 1 : 0;
  // A text already at or over the width comes back whole, so a long one pushes the next column
  // right instead of being cut.
  return characters < width ? text + std::string(width - characters, ' ') : text;
}

const char* LevelName(mrz::IssueFinding::Level level) {
  return level == mrz::IssueFinding::Level::Error ? "error" : "warning";
}

// The sections are gated by how far the file could be read: its size alone, then the fixed header,
// then the tables. A damaged file thus shows what was found without printing defaults as if they
// were data. PrintJson uses the same gates.
void PrintText(const std::string& name, const mrz::IssueReport& report) {
  std::printf("%s: %llu bytes\n", name.c_str(), static_cast<unsigned long long>(report.FileSize));
  if (report.FileSize >= app::HeaderLength) {
    std::string spare;
    // Each byte brings its own leading space, so the format string below has one space fewer
    // before its value than the neighbouring lines.
    for (uint8_t byte : report.Spare) spare += " " + platform::Hex(byte, 2);
    std::printf("  signature     \"%s\"\n",
                mrz::Utf8FromCp437(report.Signature.data(), report.Signature.size()).c_str());
    std::printf("  bytes 9-15   %s\n", spare.c_str());
    std::printf("  seed          %s\n", ("0x" + platform::Hex(report.Seed, 8)).c_str());
  }
  if (report.HasHeader) {
    std::printf("  menu 0 at     left %u, top %u\n", unsigned(report.MenuLeft),
                unsigned(report.MenuTop));
    std::printf("  menus         %u\n", unsigned(report.MenuCount));
    std::printf("  articles      %u\n", unsigned(report.ArticleCount));
  }
  if (report.HasTables) {
    std::printf("  body          %u bytes from file offset %u\n", unsigned(report.BodyLength),
                unsigned(report.BodyStart));
  }
  // No flag guards the menus: whatever the report holds is listed, including menus that lack a
  // closing entry or cannot be reached, each marked as such.
  for (size_t k = 0; k < report.Menus.size(); ++k) {
    const mrz::IssueMenu& menu = report.Menus[k];
    std::printf("\nmenu %zu at body offset %u%s%s\n", k, unsigned(menu.Offset),
                menu.Closed ? "" : ", without its closing entry",
                menu.Reachable ? "" : ", not reachable from menu 0");
    for (size_t e = 0; e < menu.Entries.size(); ++e) {
      const mrz::IssueEntry& entry = menu.Entries[e];
      std::string text = entry.Separator ? "----" : Quoted(entry.Text);
      std::printf("  %2zu  %s %s\n", e, Padded(text, 34).c_str(), ActionOf(entry, report).c_str());
    }
  }
  if (!report.Articles.empty()) std::printf("\narticles\n");
  for (size_t i = 0; i < report.Articles.size(); ++i) {
    const mrz::IssueArticle& article = report.Articles[i];
    // Without the tables the start and end offsets are left out and only the title is printed.
    std::string range = report.HasTables ? "body offsets " + std::to_string(article.Start) +
                                               " to " + std::to_string(article.End)
                                         : "";
    std::printf("  %2zu  %s %s\n", i, Padded(Quoted(article.Title), 40).c_str(), range.c_str());
  }
  if (!report.Findings.empty()) std::printf("\n");
  for (const mrz::IssueFinding& finding : report.Findings) {
    std::printf("%s: %s: %s\n", LevelName(finding.Severity), finding.Where.c_str(),
                finding.What.c_str());
  }
}

// TOML integers are signed 64-bit, so every uint32_t offset fits unchanged, up to 4294967295.
toml::array NumberList(const std::vector<uint32_t>& values) {
  toml::array list;
  for (uint32_t value : values) list.push_back(int64_t(value));
  return list;
}

// Builds the report as a toml++ table and lets its JSON formatter do the quoting and escaping.
// Values that could not be read are left out as keys, not written as null or zero, so a script
// must test for their presence. toml++ keeps table keys sorted, so the order of the insert calls
// does not show in the output.
void PrintJson(const std::string& name, const mrz::IssueReport& report) {
  toml::table out;
  out.insert("file", name);
  out.insert("file_size", int64_t(report.FileSize));
  out.insert("loadable", report.Loadable);
  if (report.FileSize >= app::HeaderLength) {
    out.insert("signature", mrz::Utf8FromCp437(report.Signature.data(), 9));
    out.insert("signature_ok", report.SignatureOk);
    toml::array spare;
    for (uint8_t byte : report.Spare) spare.push_back(int64_t(byte));
    out.insert("bytes_9_to_15", spare);
    out.insert("seed", int64_t(report.Seed));
  }
  if (report.HasHeader) {
    out.insert("menu_left", int64_t(report.MenuLeft));
    out.insert("menu_top", int64_t(report.MenuTop));
    out.insert("menu_count", int64_t(report.MenuCount));
    out.insert("article_count", int64_t(report.ArticleCount));
    out.insert("menu_offsets", NumberList(report.MenuOffsets));
    out.insert("article_offsets", NumberList(report.ArticleOffsets));
  }
  if (report.HasTables) {
    out.insert("body_start", int64_t(report.BodyStart));
    out.insert("body_length", int64_t(report.BodyLength));
  }
  toml::array menus;
  for (const mrz::IssueMenu& menu : report.Menus) {
    toml::array entries;
    for (const mrz::IssueEntry& entry : menu.Entries) {
      toml::table item;
      item.insert("body_offset", int64_t(entry.BodyOffset));
      item.insert("separator", entry.Separator);
      // A separator has only an offset and an action, so scripts should look at "separator" before
      // reading text, kind or argument.
      if (!entry.Separator) {
        item.insert("text", mrz::Utf8FromCp437(entry.Text));
        item.insert("kind", int64_t(entry.Kind));
        item.insert("argument", int64_t(entry.Argument));
      }
      item.insert("action", ActionOf(entry, report));
      entries.push_back(std::move(item));
    }
    toml::table item;
    item.insert("body_offset", int64_t(menu.Offset));
    item.insert("closed", menu.Closed);
    item.insert("reachable", menu.Reachable);
    item.insert("entries", std::move(entries));
    menus.push_back(std::move(item));
  }
  out.insert("menus", std::move(menus));
  toml::array articles;
  for (const mrz::IssueArticle& article : report.Articles) {
    toml::table item;
    item.insert("title", mrz::Utf8FromCp437(article.Title));
    if (report.HasTables) {
      item.insert("start", int64_t(article.Start));
      item.insert("end", int64_t(article.End));
    }
    articles.push_back(std::move(item));
  }
  out.insert("articles", std::move(articles));
  toml::array findings;
  for (const mrz::IssueFinding& finding : report.Findings) {
    findings.push_back(toml::table{{"severity", LevelName(finding.Severity)},
                                   {"where", finding.Where},
                                   {"what", finding.What}});
  }
  out.insert("findings", std::move(findings));
  std::cout << toml::json_formatter{out} << "\n";
}

// Reads one issue, adds the findings about its pictures, prints the report and returns the exit
// status. Input that cannot be read ends early with a message alone; an issue with errors still
// has its whole report printed before the status becomes 1.
int InfoOnFile(const InfoOptions& options) {
  std::vector<uint8_t> bytes;
  // Where the issue's pictures are: beside it, or beside it in its archive's magazine.
  fs::path beside = options.File;
  // Stays empty for a plain file and names the archive for a member, for use in the picture
  // findings.
  std::string shownFolder;
  try {
    // Larger than the reader can hold is too large to be an issue it could load.
    std::optional<std::vector<uint8_t>> member = mrz::ReadArchiveMember(options.File);
    // An empty optional means the path does not name an archive member, and the file is then read
    // from disk under the size limit.
    bytes = member ? std::move(*member)
                   : mrz::ReadInputFile(options.File, mrz::IssueSizeLimit, "an issue datafile");
    // Moving the vector out of the optional does not empty the optional itself, so this test still
    // tells a member from a plain file.
    if (member) {
      beside = mrz::IssueFileOf(options.File);
      shownFolder = "the archive " + fs::path(options.File).parent_path().string();
    }
  } catch (const mrz::InputError& error) {
    std::fprintf(stderr, "mrz info: %s\n", mrz::Printable(error.what()).c_str());
    return 1;
  }
  mrz::IssueReport report = mrz::ReadIssue(bytes);
  // The pictures beside the issue, as the reader will find them.
  for (mrz::IssueFinding& finding : mrz::FolderFindings(beside, report, shownFolder)) {
    // Appended before the report is printed and before HasErrors is asked, so both see these
    // findings too.
    report.Findings.push_back(std::move(finding));
  }
  const std::string name = mrz::Printable(options.File);
  if (options.Json) {
    PrintJson(name, report);
  } else {
    PrintText(name, report);
  }
  // The report has already gone to stdout; this message goes to stderr, so JSON output stays
  // parseable even when the status is 1.
  if (report.HasErrors()) {
    std::fprintf(stderr, "mrz info: %s: cannot be read as an issue datafile\n", name.c_str());
    return 1;
  }
  return 0;
}

// An archive: every issue of its magazine in turn, named ARCHIVE/ISSUEnnn.MRZ.
int InfoOnArchive(const InfoOptions& options) {
  std::vector<std::string> issues;
  try {
    fs::path folder = mrz::MagazineFolderOf(options.File);
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      // Each question mark stands for one of the three places after ISSUE, so ISSUE007.MRZ is
      // taken and other files in the folder are passed over.
      if (platform::DosWildcardMatch("ISSUE???.MRZ", name)) issues.push_back(name);
    }
  } catch (const mrz::InputError& error) {
    std::fprintf(stderr, "mrz info: %s\n", mrz::Printable(error.what()).c_str());
    return 1;
  }
  // A directory iterator promises no order. With names of equal length and case, sorting as text
  // also sorts by number: ISSUE002.MRZ comes before ISSUE010.MRZ.
  std::sort(issues.begin(), issues.end());
  // An archive without issues counts as a failure, since the loop below would otherwise leave the
  // status at 0.
  int status = issues.empty() ? 1 : 0;
  if (issues.empty()) {
    std::fprintf(stderr, "mrz info: %s: no issue datafiles in it\n",
                 mrz::Printable(options.File).c_str());
  }
  for (const std::string& issue : issues) {
    InfoOptions one = options;
    // Joins archive and issue into a path such as ARCHIVE/ISSUE001.MRZ, the form that
    // ReadArchiveMember is given in InfoOnFile.
    one.File = (fs::path(options.File) / issue).string();
    // The larger status wins, so one bad issue makes the whole run return 1 while the issues after
    // it are still shown. Statuses 0, 1, 0 give 1.
    status = std::max(status, InfoOnFile(one));
  }
  return status;
}

// Only a path that is itself an archive is expanded; one that names an issue inside an archive
// goes to InfoOnFile.
int Info(const InfoOptions& options) {
  return mrz::IsMagazineArchive(options.File) ? InfoOnArchive(options) : InfoOnFile(options);
}

// CLI11 keeps references to the option fields and fills them during parsing, after Setup has
// returned. The callback's copy of the shared pointer keeps them alive until then. Status is held
// by reference, so the caller's variable must outlive the parse, as the one in Run does.
void Setup(CLI::App& root, int& status) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* info = root.add_subcommand(
      "info",
      "Show what an issue datafile holds: header, menus, articles, and warnings for whatever "
      "the reader would trip over. Exits with status 1 for a file that cannot be read as an "
      "issue.");
  info->add_option("FILE", options->File,
                   "The issue datafile (ISSUEnnn.MRZ), an archive of issues, or "
                   "ARCHIVE/ISSUEnnn.MRZ")
      ->required();
  info->add_flag("--json", options->Json, "Print the report as JSON, for scripts");
  info->callback([options, &status] { status = Info(*options); });
}

// Constructed before main starts, which lets Run find the verb in mrz::Verbs() and call its Setup
// without naming it.
mrz::Verb verb("info", Setup);

}  // namespace
