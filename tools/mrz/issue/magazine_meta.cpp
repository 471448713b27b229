/*
 * Reads and writes a magazine's metadata as TOML and picks from it what describes a single issue.
 * ReadMagazineMeta looks for the file in a folder and hands its text to ParseMagazineMeta, where a
 * MetaReader parses it and checks keys and values while filling a MagazineMeta. MagazineMetaText
 * goes the other way; both directions treat an empty string as a field not given. DescribeIssue
 * works on the finished data and falls back from the issue's entry to the magazine's values and
 * the file name.
 */
#include "tools/mrz/issue/magazine_meta.h"

#include <toml++/toml.h>

#include <sstream>

#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/toml_nesting.h"
#include "tools/mrz/common/toml_values.h"
#include "tools/mrz/issue/manifest.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;

bool IsDate(const std::string& date);
bool IsLanguageTag(const std::string& tag);

class MetaReader : TomlValues {
 public:
  explicit MetaReader(const fs::path& file) : TomlValues(file) {}

  MagazineMeta Read(const std::string& text) {
    // Has to run on the raw text before toml::parse, which recurses into nested values.
    RefuseDeepNesting(text, manifest_);
    toml::table root;
    try {
      root = toml::parse(text, manifest_.string());
    } catch (const toml::parse_error& error) {
      throw InputError(manifest_.string() + ":" + std::to_string(error.source().begin.line) + ":" +
                       std::to_string(error.source().begin.column) + ": " +
                       std::string(error.description()));
    }
    RequireKeys(root, {"title", "publisher", "language", "date", "rights", "description", "issue"},
                "the magazine");
    MagazineMeta meta;
    meta.Title = Optional(root, "title", "the magazine");
    meta.Publisher = Optional(root, "publisher", "the magazine");
    meta.Language = Optional(root, "language", "the magazine");
    if (!IsLanguageTag(meta.Language)) {
      Fail(root.get("language"), "the magazine",
           "language must be a language tag such as en or de-AT");
    }
    meta.Date = Date(root, "the magazine");
    meta.Rights = Optional(root, "rights", "the magazine");
    meta.Description = Optional(root, "description", "the magazine");
    for (const toml::table* table : Tables(root, "issue", "the magazine")) {
      RequireKeys(*table, {"number", "title", "date"}, "an issue");
      int number = int(RequiredInteger(*table, "number", 1, 999, "an issue"));
      std::string context = "issue " + std::to_string(number);
      // Checked before the assignment below, which would otherwise replace the first description
      // without a word.
      if (meta.Issues.count(number) != 0) Fail(table, context, "is described twice");
      meta.Issues[number] = {Optional(*table, "title", context), Date(*table, context)};
    }
    return meta;
  }

 private:
  // YYYY, YYYY-MM or YYYY-MM-DD, as Dublin Core and the page's metadata take dates.
  std::string Date(const toml::table& table, const std::string& context) const {
    std::string date = Optional(table, "date", context);
    if (!IsDate(date)) Fail(table.get("date"), context, "date must be YYYY, YYYY-MM or YYYY-MM-DD");
    return date;
  }

  // A missing key gives an empty string, which IsDate and IsLanguageTag accept, so an absent date
  // or language is no error.
  std::string Optional(const toml::table& table, std::string_view key,
                       const std::string& context) const {
    return table.contains(key) ? String(table, key, context) : "";
  }
};

// Checks the shape alone, by comparing the date with the start of the pattern: "2024-05" is held
// against "dddd-dd".
bool IsDate(const std::string& date) {
  if (date.empty()) return true;
  static constexpr std::string_view Pattern = "dddd-dd-dd";
  // These lengths end the pattern after a whole part, and they keep i within it.
  if (date.size() != 4 && date.size() != 7 && date.size() != 10) return false;
  for (size_t i = 0; i < date.size(); ++i) {
    bool digit = date[i] >= '0' && date[i] <= '9';
    if (Pattern[i] == 'd' ? !digit : date[i] != '-') return false;
  }
  return true;
}

// Accepts up to 35 ASCII letters, digits and hyphens, with no hyphen at either end: "de-AT"
// passes, "en-" does not.
bool IsLanguageTag(const std::string& tag) {
  if (tag.size() > 35) return false;
  for (char c : tag) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '-') return false;
  }
  return tag.empty() || (tag.front() != '-' && tag.back() != '-');
}

void Put(toml::table& table, const char* key, const std::string& value) {
  if (!value.empty()) table.insert(key, value);
}

}  // namespace

std::optional<MagazineMeta> ReadMagazineMeta(const fs::path& folder) {
  const fs::path file = folder / MagazineMetaName;
  // As the reader sees a magazine's folder: only a file of its own is there, not a link.
  std::error_code error;
  // The error_code form reports trouble without throwing, so a missing file ends as no metadata.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
  InputRead read = TryReadInputFile(file, ManifestSizeLimit, "a magazine's metadata");
  // A file that cannot be opened counts as absent, while one that opens but has a problem is an
  // error.
  if (!read.Opened) return std::nullopt;
  if (!read.Problem.empty()) throw InputError(file.string() + ": " + read.Problem);
  return ParseMagazineMeta(std::string(read.Bytes.begin(), read.Bytes.end()), file);
}

MagazineMeta ParseMagazineMeta(const std::string& text, const fs::path& fileName) {
  return MetaReader(fileName).Read(text);
}

std::string MagazineMetaText(const MagazineMeta& meta) {
  toml::table root;
  Put(root, "title", meta.Title);
  Put(root, "publisher", meta.Publisher);
  Put(root, "language", meta.Language);
  Put(root, "date", meta.Date);
  Put(root, "rights", meta.Rights);
  Put(root, "description", meta.Description);
  toml::array issues;
  for (const auto& [number, issue] : meta.Issues) {
    toml::table item{{"number", int64_t(number)}};
    Put(item, "title", issue.Title);
    Put(item, "date", issue.Date);
    issues.push_back(std::move(item));
  }
  if (!issues.empty()) root.insert("issue", std::move(issues));
  std::ostringstream out;
  out << "# The magazine's metadata, read by mrz extract and render\n"
      << toml::toml_formatter{root} << "\n";
  return out.str();
}

// The title is the issue's own if it has one, else the magazine's title with the number from the
// file name, as in "Title, issue 12", else the file name without its extension. A better choice
// overwrites a weaker one set before it, so the order of the steps matters.
IssueDescription DescribeIssue(const std::optional<MagazineMeta>& meta, const fs::path& issueFile) {
  IssueDescription description;
  description.Title = issueFile.stem().string();
  description.Magazine = meta;
  if (!meta) return description;
  if (!meta->Language.empty()) description.Language = meta->Language;
  std::optional<uint16_t> number = IssueNumberOfName(issueFile);
  if (number && !meta->Title.empty()) {
    description.Title = meta->Title + ", issue " + std::to_string(*number);
  }
  // Without a number, found is the end iterator, so one test covers both an unnumbered file and an
  // issue with no entry.
  auto found = number ? meta->Issues.find(*number) : meta->Issues.end();
  if (found != meta->Issues.end()) {
    if (!found->second.Title.empty()) description.Title = found->second.Title;
    description.Date = found->second.Date;
  }
  if (description.Date.empty()) description.Date = meta->Date;
  return description;
}

}  // namespace mrz
