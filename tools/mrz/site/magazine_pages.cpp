// A magazine's pages on the collection site: the magazine's own page with its metadata and
// issues, each issue's contents as its menu tree, and each article's text edition, every one
// linking to "Read in the reader" at the same place.
#include <set>

#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/site/collection_pages.h"

namespace mrz {
namespace {

using What = EntryTarget::What;

constexpr const char* NoRights = "Rights: not stated by the magazine.";

// Used for the page's language, so it can't be empty; the metadata list shows the stated language
// instead and leaves the row out when there is none.
std::string Language(const MagazinePageData& magazine) {
  if (magazine.Meta && !magazine.Meta->Language.empty()) return magazine.Meta->Language;
  return "en";  // the site's own words are English
}

// Pads to three digits and grows beyond: 7 gives "ISSUE007", 1234 gives "ISSUE1234". The 16 bytes
// just hold the largest int with its ten digits and the end mark. The magazine's page links by
// ShelfIssue::Dir, so the two must name the same folder.
std::string IssueDir(int number) {
  char dir[16];
  std::snprintf(dir, sizeof dir, "ISSUE%03d", number);
  return dir;
}

// Many links on a page read "Read in the reader": each names its place for a screen reader.
std::string ReaderLink(const std::string& root, const std::string& query,
                       const std::string& place = "") {
  // Without a place the link keeps its visible text as its name. The query is escaped because it
  // sits in an attribute: "magazine=X&issue=3" is written with "&amp;" between its parts, which
  // the browser turns back.
  std::string label =
      place.empty() ? "" : " aria-label=\"Read in the reader: " + EscapeXml(place) + "\"";
  return "<a class=\"reader-link\" href=\"" + root + "reader/?" + EscapeXml(query) + "\"" + label +
         ">Read in the reader</a>";
}

// The first words of a text, for a page's description.
std::string FirstWords(const std::vector<std::string>& paragraphs, size_t limit = 160) {
  // Runs of blanks shrink to one space, and paragraphs are joined by one: "A  b" and "c" give "A b
  // c". The limit counts bytes, not characters, and is tested after a whole paragraph, so words
  // can be well past it when the loop ends.
  std::string words;
  for (const std::string& paragraph : paragraphs) {
    for (char c : paragraph) {
      bool blank = c == ' ' || c == '\t' || c == '\n';
      if (blank && (words.empty() || words.back() == ' ')) continue;
      words += blank ? ' ' : c;
    }
    if (!words.empty() && words.back() != ' ') words += ' ';
    if (words.size() >= limit) break;
  }
  if (words.size() > limit) {
    // Cuts at the last space at or before the limit, so no word is split: with spaces at 155 and
    // 163 and a limit of 160, 155 bytes stay. A text with no space there is cut at the limit
    // itself, which may fall inside a multibyte character, so the result goes through ValidUtf8.
    size_t cut = words.rfind(' ', limit);
    words.resize(cut == std::string::npos || cut == 0 ? limit : cut);
    return ValidUtf8(words) + "\u2026";
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// The metadata the exports show, with what this page shows elsewhere left out of it.
IssueDescription Shown(const IssueDescription& description) {
  // Works on a copy, since the caller's issue is const and shared by its pages. The rights appear
  // in the footer, and the description belongs to the magazine's own page.
  IssueDescription shown = description;
  if (shown.Magazine) {
    shown.Magazine->Rights.clear();
    shown.Magazine->Description.clear();
  }
  return shown;
}

// Goes through the tree at any depth. An article that several menus open is simply inserted again,
// which a set ignores.
void ListedArticles(const std::vector<TreeNode>& nodes, std::set<int>& listed) {
  for (const TreeNode& node : nodes) {
    if (node.Target.Kind == What::Article) listed.insert(node.Target.Number);
    ListedArticles(node.Children, listed);
  }
}

std::string Rights(const MagazinePageData& magazine) {
  if (magazine.Meta && !magazine.Meta->Rights.empty()) return magazine.Meta->Rights;
  return NoRights;
}

// Without metadata there is no list at all, not even the dates of the first and last issue. An
// empty value drops its row, so missing rights show in the footer's sentence but not here.
std::string MetadataList(const MagazinePageData& magazine) {
  if (!magazine.Meta) return "";
  const MagazineMeta& meta = *magazine.Meta;
  std::string list = "<dl class=\"metadata\">\n";
  auto row = [&](const char* name, const std::string& value) {
    if (!value.empty())
      list += "<dt>" + std::string(name) + "</dt><dd>" + EscapeXml(value) + "</dd>\n";
  };
  row("Publisher", meta.Publisher);
  row("Language", meta.Language);
  row("First issue", magazine.First);
  row("Last issue", magazine.Last);
  row("Rights", meta.Rights);
  return list + "</dl>\n";
}

// Turns the menu tree into nested lists: List and Entry call each other, one level of the tree per
// round. The links climb two folders, so the output fits a page in an issue's folder and no other
// depth. It holds references to the issue and the paths, which must outlive it.
class ContentsWriter {
 public:
  ContentsWriter(const MagazinePageData& magazine, const ExportedIssue& issue, int number,
                 const KeyPaths& paths)
      : issue_(issue),
        paths_(paths),
        query_("magazine=" + magazine.Name + "&issue=" + std::to_string(number)) {}

  std::string List(const std::vector<TreeNode>& nodes) {
    std::string html = "<ul>\n";
    for (const TreeNode& node : nodes) html += Entry(node);
    return html + "</ul>\n";
  }

 private:
  std::string Entry(const TreeNode& node) {
    // What the number means depends on the kind: an article's number or a menu's. It must not be
    // used before the kind is known.
    const int n = node.Target.Number;
    if (node.Target.Kind == What::Separator) return "<li class=\"separator\"><hr></li>\n";
    std::string html = "<li>";
    if (node.Target.Kind == What::Article) {
      // The number serves as an index, so Articles must hold article n at position n.
      const ExportArticle& article = issue_.Articles[size_t(n)];
      html +=
          "<a href=\"" + EscapeXml(article.FileStem) + ".html\">" + EscapeXml(node.Text) + "</a>";
      // The text edition is linked in any case, but the reader just where a key path exists, since
      // the reader gets to an article by those keys.
      if (paths_.Articles.count(n) != 0) {
        html.append(" ").append(
            ReaderLink("../../", query_ + "&article=" + std::to_string(n), node.Text));
      }
    } else {
      // Entries that aren't articles have no page of their own, so their text stands unlinked; a
      // submenu that can be shown gets a reader link beside it.
      html += EscapeXml(node.Text);
      if (node.Target.Kind == What::Submenu && paths_.Menus.count(n) != 0) {
        html.append(" ").append(
            ReaderLink("../../", query_ + "&menu=" + std::to_string(n), node.Text));
      }
    }
    // The sublist goes inside the list item, before its closing tag, which is where HTML wants a
    // nested list.
    if (!node.Children.empty()) html.append("\n").append(List(node.Children));
    return html + "</li>\n";
  }

  const ExportedIssue& issue_;
  const KeyPaths& paths_;
  const std::string query_;
};

// The articles no entry of the menu tree opens still have their text editions: listed after it.
std::string Unlisted(const ExportedIssue& issue) {
  // The difference between all articles and those found in the tree. When nothing is left over,
  // the section is dropped together with its heading.
  std::set<int> listed;
  ListedArticles(issue.Tree, listed);
  std::string html;
  for (const ExportArticle& article : issue.Articles) {
    if (listed.count(article.Number) != 0) continue;
    html += "<li><a href=\"" + EscapeXml(article.FileStem) + ".html\">" +
            EscapeXml(ArticleTitle(article)) + "</a></li>\n";
  }
  if (html.empty()) return "";
  return "<section aria-label=\"Other articles\">\n<h2>Articles no menu leads to</h2>\n<ul>\n" +
         html + "</ul>\n</section>\n";
}

}  // namespace

std::string ArticleTitle(const ExportArticle& article) {
  // An untitled article with number 3 is shown as "Article 3", so links and headings are never
  // blank.
  return article.Title.empty() ? "Article " + std::to_string(article.Number) : article.Title;
}

std::string MagazinePage(const SiteInfo& site, const MagazinePageData& magazine) {
  // The head needs a description even when the metadata has none, so one is built from the title
  // and the number of issues. In the body the paragraph appears just for a stated description.
  const std::string description = magazine.Meta && !magazine.Meta->Description.empty()
                                      ? magazine.Meta->Description
                                      : magazine.Title + ": " +
                                            std::to_string(magazine.Issues.size()) +
                                            " issues of a disk magazine.";
  PageHead head{Language(magazine), magazine.Title + " \u2013 " + site.Title, description,
                magazine.Name + "/", "../"};
  std::string page = PageStart(site, head) + "</head>\n<body>\n<header>\n<p><a href=\"../\">" +
                     EscapeXml(site.Title) + "</a></p>\n<h1>" + EscapeXml(magazine.Title) +
                     "</h1>\n</header>\n<main>\n";
  // A width of 0 means no title picture, and an img would then point at a file that isn't there.
  // The given size lets the browser reserve the space before the picture loads.
  if (magazine.CoverWidth > 0) {
    page += "<img class=\"cover\" src=\"cover.png\" width=\"" +
            std::to_string(magazine.CoverWidth) + "\" height=\"" +
            std::to_string(magazine.CoverHeight) + "\" alt=\"The title picture of " +
            EscapeXml(magazine.Title) + "\">\n";
  }
  if (magazine.Meta && !magazine.Meta->Description.empty()) {
    page += "<p class=\"description\">" + EscapeXml(magazine.Meta->Description) + "</p>\n";
  }
  page += MetadataList(magazine) + "<p>" + ReaderLink("../", "magazine=" + magazine.Name) +
          "</p>\n<h2>Issues</h2>\n<ul class=\"issues\">\n";
  for (const ShelfIssue& issue : magazine.Issues) {
    page += "<li><a href=\"" + issue.Dir + "/\">" + EscapeXml(issue.Title) + "</a>";
    if (!issue.Date.empty()) page += " <span class=\"date\">" + EscapeXml(issue.Date) + "</span>";
    page += "</li>\n";
  }
  return page + "</ul>\n</main>\n<footer><p>" + EscapeXml(Rights(magazine)) + "</p></footer>\n" +
         PageEnd("../");
}

std::string IssuePage(const SiteInfo& site, const MagazinePageData& magazine,
                      const ExportedIssue& issue, int number, const KeyPaths& paths) {
  const std::string& title = issue.Description.Title;
  // Path and Root describe the same depth: "NAME/ISSUE003/" lies two folders below the site, hence
  // "../../". Change one and the other must follow, as must the links written out below.
  PageHead head{Language(magazine), title + " \u2013 " + magazine.Title,
                "The contents of " + title +
                    (issue.Description.Date.empty() ? "" : ", " + issue.Description.Date) +
                    ", an issue of " + magazine.Title + ".",
                magazine.Name + "/" + IssueDir(number) + "/", "../../"};
  std::string page = PageStart(site, head) + "</head>\n<body>\n<header>\n<p><a href=\"../../\">" +
                     EscapeXml(site.Title) + "</a> \u203a <a href=\"../\">" +
                     EscapeXml(magazine.Title) + "</a></p>\n<h1>" + EscapeXml(title) + "</h1>\n" +
                     HtmlByline(Shown(issue.Description)) +
                     "</header>\n<main>\n<nav aria-label=\"Contents\">\n<h2>Contents</h2>\n";
  // Menu 0 is where the key search starts, so its path is missing when the issue can't be loaded
  // or has no menus, and the link to the contents in the reader is left out.
  if (paths.Menus.count(0) != 0) {
    page += "<p>" +
            ReaderLink("../../", "magazine=" + magazine.Name + "&issue=" + std::to_string(number) +
                                     "&menu=0") +
            "</p>\n";
  }
  page += ContentsWriter(magazine, issue, number, paths).List(issue.Tree) + "</nav>\n" +
          Unlisted(issue) + "</main>\n<footer><p>" + EscapeXml(Rights(magazine)) +
          "</p></footer>\n";
  return page + PageEnd("../../");
}

std::string ArticlePage(const SiteInfo& site, const MagazinePageData& magazine,
                        const ExportedIssue& issue, int number, const ExportArticle& article,
                        bool reachable) {
  const std::string title = ArticleTitle(article);
  // An article without text, or with blanks alone, gives no first words, so the description falls
  // back to its title and magazine.
  std::string description = FirstWords(article.Paragraphs);
  if (description.empty()) description = title + ", an article of " + magazine.Title + ".";
  // The article's file lies in the issue's folder, so it shares the issue page's way back, and
  // "./" in its links is the issue's own page.
  PageHead head{
      Language(magazine),
      title + " \u2013 " + issue.Description.Title + " \u2013 " + magazine.Title, description,
      magazine.Name + "/" + IssueDir(number) + "/" + article.FileStem + ".html", "../../"};
  std::string page =
      PageStart(site, head) + "</head>\n<body>\n<header>\n<p><a href=\"../../\">" +
      EscapeXml(site.Title) + "</a> \u203a <a href=\"../\">" + EscapeXml(magazine.Title) +
      "</a> \u203a <a href=\"./\">" + EscapeXml(issue.Description.Title) +
      "</a></p>\n</header>\n<main>\n<article>\n<h1>" + EscapeXml(title) + "</h1>\n" +
      HtmlByline(Shown(issue.Description)) + HtmlParagraphs(article.Paragraphs) + "</article>\n<p>";
  // Should be true just when the issue's key paths hold this article's number, the test
  // ContentsWriter makes for the same link. The separator dot is added with the link, so the line
  // doesn't begin with a stray one.
  if (reachable) {
    page += ReaderLink("../../", "magazine=" + magazine.Name + "&issue=" + std::to_string(number) +
                                     "&article=" + std::to_string(article.Number)) +
            " \u00b7 ";
  }
  page += "<a href=\"./\">The issue</a> \u00b7 <a href=\"../\">The magazine</a></p>\n</main>\n";
  page += "<footer><p>" + EscapeXml(Rights(magazine)) + "</p></footer>\n";
  return page + PageEnd("../../");
}

std::string ArticleText(const ExportArticle& article) {
  // The last paragraph ends in a newline too, and an article without paragraphs gives an empty
  // text.
  std::string text;
  for (const std::string& paragraph : article.Paragraphs) text += paragraph + "\n";
  return text;
}

}  // namespace mrz
