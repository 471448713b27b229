// index.json: the issue's index as data, beside the prose one, for tools that would otherwise
// parse index.txt: the header's values, every menu with its entries, their kinds, arguments,
// targets and body offsets, every article with its offsets and file, and the problems found.
#include <sstream>

#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/export/export_formats.h"

namespace mrz {
namespace {

using What = EntryTarget::What;

// The names that tools match on, apart from the prose of Describe: changing one changes the
// format. They are written between quotes without JsonQuoted, so they must need no escaping. With
// no default case, a compiler can warn here when a kind is added.
const char* TargetName(What what) {
  switch (what) {
    case What::Separator:
      return "separator";
    case What::Submenu:
      return "submenu";
    case What::Article:
      return "article";
    case What::Credits:
      return "credits";
    case What::About:
      return "about";
    case What::Nothing:
      return "nothing";
    case What::NeverSelectable:
      return "never-selectable";
    case What::Close:
      return "close";
    case What::Unsupported:
      return "unsupported";
    case What::MissingMenu:
      return "missing-menu";
    case What::MissingArticle:
      return "missing-article";
  }
  return "";
}

// Writes one entry as an object, resolving its target from the report with TargetOf, as the tree
// does. Which keys appear depends on the entry, so a consumer should look at "target" first.
void Entry(std::ostringstream& out, const ExportedIssue& issue, const IssueEntry& entry,
           const std::string& text) {
  EntryTarget target = TargetOf(entry, issue.Report);
  out << "{\"offset\":" << entry.BodyOffset << ",\"target\":\"" << TargetName(target.Kind) << "\"";
  // A separator gets no text, kind or argument, only its offset, target and description.
  if (!entry.Separator) {
    out << ",\"text\":" << JsonQuoted(text) << ",\"kind\":" << int(entry.Kind)
        << ",\"argument\":" << int(entry.Argument);
  }
  // Only for these four kinds is Number the number of a menu or an article. For others, such as
  // Nothing or Unsupported, Describe uses it as an argument or a kind, which would mislead under
  // this key.
  if (target.Kind == What::Submenu || target.Kind == What::Article ||
      target.Kind == What::MissingMenu || target.Kind == What::MissingArticle) {
    out << ",\"number\":" << target.Number;
  }
  out << ",\"description\":" << JsonQuoted(Describe(target)) << "}";
}

// Lists the menus flat, in the report's order, where the prose index shows a tree. The number is
// the position in that order, the same one a submenu target refers to.
void Menus(std::ostringstream& out, const ExportedIssue& issue) {
  const IssueReport& report = issue.Report;
  out << ",\"menus\":[";
  for (size_t k = 0; k < report.Menus.size(); ++k) {
    const IssueMenu& menu = report.Menus[k];
    out << (k > 0 ? "," : "") << "{\"number\":" << k << ",\"offset\":" << menu.Offset
        << ",\"reachable\":" << (menu.Reachable ? "true" : "false")
        << ",\"closed\":" << (menu.Closed ? "true" : "false") << ",\"entries\":[";
    for (size_t e = 0; e < menu.Entries.size(); ++e) {
      if (e > 0) out << ",";
      // EntryTexts has the shape of the report's menus, with a text for separators too, so the
      // same k and e fit both. Skipping entries on either side would shift the texts.
      Entry(out, issue, menu.Entries[e], issue.EntryTexts[k][e]);
    }
    out << "]}";
  }
  out << "]";
}

// Joins two parallel lists: the text side from the export and the offsets from the report. The
// offsets are the report's own, not the clamped ones ReadArticles cuts the text with.
void Articles(std::ostringstream& out, const ExportedIssue& issue, const std::string& extension) {
  out << ",\"articles\":[";
  for (size_t i = 0; i < issue.Articles.size(); ++i) {
    const ExportArticle& article = issue.Articles[i];
    const IssueArticle& stored = issue.Report.Articles[i];
    out << (i > 0 ? "," : "") << "{\"number\":" << article.Number
        << ",\"title\":" << JsonQuoted(article.Title) << ",\"start\":" << stored.Start
        << ",\"end\":" << stored.End << ",\"paragraphs\":" << article.Paragraphs.size()
        << ",\"reachable\":" << (article.Reachable ? "true" : "false")
        << ",\"file\":" << JsonQuoted(article.FileStem + extension) << "}";
  }
  out << "]";
}

}  // namespace

std::string IndexJson(const ExportedIssue& issue, const std::string& extension) {
  const IssueReport& report = issue.Report;
  std::ostringstream out;
  // Opens the object with a key that is always there. The parts after it begin with a comma, so
  // none of them may be moved in front.
  out << "{\"issue\":" << JsonQuoted(issue.Name)
      << ",\"title\":" << JsonQuoted(issue.Description.Title)
      << ",\"loaded\":" << (issue.Loaded ? "true" : "false");
  if (!issue.Loaded) out << ",\"load_fault\":" << JsonQuoted(issue.LoadFault);
  out << ",\"code_page\":" << issue.CodePageNumber << ",\"file_size\":" << report.FileSize;
  // Keys for a part of the file that was not read are left out, not written as zeros, so a
  // consumer must treat them as optional.
  if (report.HasHeader) {
    out << ",\"seed\":" << report.Seed << ",\"menu_left\":" << report.MenuLeft
        << ",\"menu_top\":" << report.MenuTop;
  }
  if (report.HasTables) out << ",\"body_start\":" << report.BodyStart;
  Menus(out, issue);
  Articles(out, issue, extension);
  // Built from the findings, not from the prose list in Problems. A refusal by the reader that
  // matches no finding therefore shows only under "load_fault".
  out << ",\"problems\":[";
  for (size_t i = 0; i < report.Findings.size(); ++i) {
    const IssueFinding& finding = report.Findings[i];
    bool error = finding.Severity == IssueFinding::Level::Error;
    out << (i > 0 ? "," : "") << "{\"severity\":\"" << (error ? "error" : "warning")
        << "\",\"where\":" << JsonQuoted(finding.Where) << ",\"what\":" << JsonQuoted(finding.What)
        << "}";
  }
  out << "]}\n";
  return out.str();
}

}  // namespace mrz
