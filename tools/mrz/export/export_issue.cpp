/*
 * Reads an issue datafile into the form the writers share: texts in UTF-8, a tree of menus,
 * articles with file names, and the problems found. ReadForExport drives it: the toolkit parses
 * the bytes into a report, a reader session then tries to load the same file, and the outcome
 * decides whose body the articles are cut from. The articles must be filled in before the tree is
 * built, because building it marks those that a reachable menu opens. ReadingOrder, Describe and
 * DamageOf work on the finished result, so the export forms agree on order and wording.
 */
#include "tools/mrz/export/export_issue.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "app/article_lines.h"
#include "app/issue_file.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/export/export_session.h"
#include "tools/mrz/issue/issue_manifest.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;
using What = EntryTarget::What;

// The name the scratch folder gives the issue: any valid one does, the reader takes what it is
// given.
constexpr const char* ScratchName = "ISSUE001.MRZ";

// Cuts at the end marks and decodes each piece by itself. A mark closes a paragraph, so with | as
// the mark "A||B" gives A, an empty paragraph and B, while "A|" gives only A. Text after the last
// mark is kept as a paragraph of its own.
std::vector<std::string> Paragraphs(std::span<const uint8_t> text, const CodePage& codePage) {
  std::vector<std::string> paragraphs;
  size_t from = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != app::ParagraphEnd) continue;
    paragraphs.push_back(codePage.Utf8(text.subspan(from, at - from)));
    from = at + 1;
  }
  if (from < text.size()) paragraphs.push_back(codePage.Utf8(text.subspan(from)));
  return paragraphs;
}

// The articles' texts: the reader's loader's body when it took the file, else the toolkit's
// reading of whatever the file holds.
void ReadArticles(ExportedIssue& issue, ReaderSession* session, const CodePage& codePage) {
  const IssueReport& report = issue.Report;
  for (size_t i = 0; i < report.Articles.size(); ++i) {
    ExportArticle article;
    article.Number = int(i);
    article.Title = codePage.Utf8(report.Articles[i].Title);
    // The reader's loader's body, or what the toolkit could read of a file it refuses. Only
    // the line table's clamping of the offsets to the body is wanted here: with no widths the
    // text is not broken.
    std::span<const uint8_t> body;
    uint32_t from = report.Articles[i].Start;
    uint32_t to = report.Articles[i].End;
    // With a loaded file the body and the offsets both come from the session; mixing one source's
    // offsets with the other's body could cut the text in the wrong places. An article ends where
    // the next begins, so the offset table needs one entry more than there are articles.
    if (session != nullptr) {
      body = session->Magazine().Body();
      from = session->Magazine().ArticleOffset[i];
      to = session->Magazine().ArticleOffset[i + 1];
    } else if (report.Loadable) {
      body = report.Body;
    }
    app::ArticleLines span = app::BreakArticle(
        body, from, to, [](uint8_t) { return uint16_t(0); }, 1);
    std::span<const uint8_t> text = body.subspan(span.Start, span.End - span.Start);
    article.Paragraphs = Paragraphs(text, codePage);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", int(i));
    std::string slug = Slug(article.Title);
    // The number keeps two articles with the same title from sharing a file. Article 3, "Café
    // News", becomes "03-cafe-news"; a title that leaves no slug gives just "03".
    article.FileStem = std::string(number) + (slug.empty() ? "" : "-" + slug);
    issue.Articles.push_back(std::move(article));
  }
}

// Turns the flat menus into nested nodes, depth first, expanding each menu once. It writes
// straight into the issue: the tree, the orphans and the articles' Reachable marks.
class TreeBuilder {
 public:
  TreeBuilder(ExportedIssue& issue, const CodePage& codePage)
      : issue_(issue), codePage_(codePage) {}

  void Build() {
    const IssueReport& report = issue_.Report;
    if (report.Menus.empty()) return;
    issue_.Tree = Menu(0);
    // Menus the walk from menu 0 did not meet become trees of their own, lowest number first. If 0
    // opens 1, and 2 opens 3, only 2 is added here: by the time the loop comes to 3, it is listed
    // below 2.
    for (size_t k = 1; k < report.Menus.size(); ++k) {
      if (listed_.count(int(k)) != 0) continue;
      issue_.OrphanNumbers.push_back(int(k));
      issue_.Orphans.push_back(Menu(int(k)));
    }
  }

 private:
  std::vector<TreeNode> Menu(int number) {
    // Has to come before the entries are walked. A menu that opens itself or one above it then
    // finds that menu listed and stops, where it would otherwise recurse without end.
    listed_.insert(number);
    const IssueReport& report = issue_.Report;
    std::vector<TreeNode> nodes;
    bool reachable = report.Menus[size_t(number)].Reachable;
    for (const IssueEntry& entry : report.Menus[size_t(number)].Entries) {
      TreeNode node;
      node.Text = entry.Separator ? "" : codePage_.Utf8(entry.Text);
      node.Target = TargetOf(entry, report);
      // The mark is only ever set, so one reachable menu is enough, whatever other menus open the
      // article. Entries of an unreachable menu leave it alone.
      if (node.Target.Kind == What::Article && reachable) {
        issue_.Articles[size_t(node.Target.Number)].Reachable = true;
      }
      if (node.Target.Kind == What::Submenu) {
        if (listed_.count(node.Target.Number) != 0) {
          node.Repeated = true;
        } else {
          node.Children = Menu(node.Target.Number);
        }
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  ExportedIssue& issue_;
  const CodePage& codePage_;
  std::set<int> listed_;
};

// The reader's own limit holds here too: a file larger than the reader can hold is refused
// before anything is read, not expanded into gigabytes of text.
std::vector<uint8_t> FileBytes(const fs::path& file) {
  return ReadInputFile(file, IssueSizeLimit, "an issue datafile");
}

// The letters of a name in ASCII: accented Latin letters without their accents (café, cafe),
// the ligatures spelt out; anything else is not a letter of a file name.
std::string_view AsciiOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    // The function returns views, so single characters need storage that outlives the call. This
    // string holds each ASCII code at its own index, and a view of length one at c is that
    // character.
    static const std::string Ascii = [] {
      std::string all(128, '\0');
      for (size_t i = 0; i < all.size(); ++i) all[i] = char(i);
      return all;
    }();
    return std::string_view(Ascii).substr(c, 1);
  }
  static constexpr std::string_view Latin1[] = {
      "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
      "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "ss",
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
  // The table covers U+00C0 to U+00FF in order, 64 entries. For é, U+00E9, the index is 41, which
  // holds "e". The multiplication and division signs have empty entries and so count as gaps.
  if (c >= 0xC0 && c <= 0xFF) return Latin1[c - 0xC0];
  if (c == 0x0192) return "f";
  return "";
}

// Collects article numbers in the order a reader going down the menus would meet them, with a
// submenu's articles at the place of the entry that opens it. The order is shared by the whole
// recursion, so an article opened twice keeps its first place.
void MenuOrder(const std::vector<TreeNode>& nodes, std::vector<int>& order) {
  for (const TreeNode& node : nodes) {
    int n = node.Target.Number;
    if (node.Target.Kind == What::Article &&
        std::find(order.begin(), order.end(), n) == order.end()) {
      order.push_back(n);
    } else if (node.Target.Kind == What::Submenu && !node.Repeated) {
      MenuOrder(node.Children, order);
    }
  }
}

}  // namespace

// Gives each article exactly once: those of the tree first, then the rest by number, including
// those only orphan menus open. If the tree opens 2, 0 and 2 again in an issue of four articles,
// the result is 2, 0, 1, 3.
std::vector<int> ReadingOrder(const ExportedIssue& issue) {
  std::vector<int> order;
  MenuOrder(issue.Tree, order);
  for (const ExportArticle& article : issue.Articles) {
    if (std::find(order.begin(), order.end(), article.Number) == order.end()) {
      order.push_back(article.Number);
    }
  }
  return order;
}

std::string Describe(const EntryTarget& target) {
  // What the number means depends on the kind: a menu, an article, an argument or an unsupported
  // kind. The cases that do not mention it ignore it.
  std::string n = std::to_string(target.Number);
  switch (target.Kind) {
    case What::Separator:
      return "separator";
    case What::Submenu:
      return "opens menu " + n;
    case What::Article:
      return "opens article " + n;
    case What::Credits:
      return "shows the credits picture";
    case What::About:
      return "shows the about box";
    case What::Nothing:
      return "does nothing (kind 2, argument " + n + ")";
    case What::NeverSelectable:
      return "can never be selected (kind 128)";
    case What::Close:
      return "closes the menu";
    case What::Unsupported:
      return "unsupported kind " + n + " (\"Tag not supported in this version\")";
    case What::MissingMenu:
      return "points nowhere: the issue has no menu " + n;
    case What::MissingArticle:
      return "points nowhere: the issue has no article " + n;
  }
  return "";
}

// Makes a lower-case file name part of ASCII letters, digits and single dashes. "Café & Bar" gives
// "cafe-bar"; a title with no usable letter gives an empty string, which callers must expect.
std::string Slug(const std::string& utf8, size_t maxLength) {
  std::string slug;
  bool gap = false;
  for (size_t at = 0; at < utf8.size();) {
    std::optional<char32_t> c = NextUtf8(utf8, at);
    if (!c) ++at;  // a byte that is not UTF-8 is a gap, as any other sign
    std::string_view ascii = c ? AsciiOf(*c) : "";
    if (ascii.empty()) {
      // A gap is only remembered here, and its dash is written when another letter follows. Runs
      // of signs thus give one dash, and signs at either end give none.
      gap = !slug.empty();
      continue;
    }
    // The check is on the whole spelling, so a ligature such as "ae" is never cut in half.
    if (slug.size() + ascii.size() > maxLength) break;
    if (gap) slug += '-';
    gap = false;
    for (char letter : ascii)
      slug += char(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

// Collects everything an export needs. A file the reader refuses is no failure here: it comes back
// with Loaded false, the fault, and as much as the toolkit could read.
ExportedIssue ReadForExport(const fs::path& file, const CodePage& codePage) {
  ExportedIssue issue;
  issue.File = file;
  issue.Name = file.stem().string();
  issue.CodePageNumber = codePage.Number();
  issue.Description = DescribeIssue(
      ReadMagazineMeta(file.parent_path().empty() ? fs::path(".") : file.parent_path()), file);
  std::vector<uint8_t> bytes = FileBytes(file);
  issue.Report = ReadIssue(bytes);
  issue.Packable = PackableContent(issue.Report, bytes);
  bytes = {};
  ReaderSession session;
  session.Provide(file, ScratchName);
  session.Start();
  issue.LoadFault = session.LoadIssue(ScratchName);
  issue.Loaded = issue.LoadFault.empty();
  // The session has to be alive here, since the body is taken from it. A session that refused the
  // file is not passed on, which sends ReadArticles to the report's body.
  ReadArticles(issue, issue.Loaded ? &session : nullptr, codePage);
  TreeBuilder(issue, codePage).Build();
  for (const IssueMenu& menu : issue.Report.Menus) {
    std::vector<std::string>& texts = issue.EntryTexts.emplace_back();
    // Separators are decoded too, so that IndexJson can use one pair of indexes for entries and
    // texts.
    for (const IssueEntry& entry : menu.Entries) texts.push_back(codePage.Utf8(entry.Text));
  }
  for (const IssueFinding& finding : issue.Report.Findings) {
    bool error = finding.Severity == IssueFinding::Level::Error;
    issue.Problems.push_back(std::string(error ? "error" : "warning") + ": " + finding.Where +
                             ": " + finding.What);
  }
  // When the reader refuses a file in which the toolkit found no error, the refusal itself joins
  // the problems; otherwise the list would not show why the file fails to load.
  if (!issue.Loaded && !issue.Report.HasErrors()) {
    issue.Problems.push_back("error: " + issue.LoadFault);
  }
  return issue;
}

// Returns the first error without its prefix of seven characters, passing over warnings: "error:
// header: too short" gives "header: too short". It relies on the exact prefix ReadForExport
// writes. With no error listed it returns the load fault, which is empty for a loaded issue.
std::string DamageOf(const ExportedIssue& issue) {
  for (const std::string& problem : issue.Problems) {
    if (problem.rfind("error: ", 0) == 0) return problem.substr(7);
  }
  return issue.LoadFault;
}

}  // namespace mrz
