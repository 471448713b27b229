// The HTML form of an extracted issue: one self-contained page with the title picture, the menu
// tree as nested lists linking to the articles, the articles and the problems found.
#include <sstream>

#include "tools/mrz/common/output_file.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/export/export_formats.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;
using What = EntryTarget::What;

// Goes into the page's style element as it stands, without EscapeXml, so it must not hold the
// sequence that closes that element. The pre-wrap rule keeps runs of spaces in an article's
// paragraphs, which a browser would otherwise collapse to one.
constexpr const char* Stylesheet = R"(
body { margin: 0 auto; max-width: 42em; padding: 1em 1.5em 3em; background: #fdfcf8;
  color: #1d1d1f; font: 1.05rem/1.6 Georgia, "DejaVu Serif", serif; }
header { text-align: center; }
header img { max-width: 100%; height: auto; image-rendering: pixelated; }
h1, h2 { font-family: "DejaVu Sans", Verdana, sans-serif; line-height: 1.25; }
h2 { margin-top: 2.2em; border-bottom: 1px solid #d8d4c8; }
nav ul { list-style: none; padding-left: 1.4em; }
nav > ul { padding-left: 0; }
nav li { margin: 0.15em 0; }
.action { color: #5f5a4e; font-size: 0.9em; }
.separator hr { border: 0; border-top: 1px solid #b9b3a3; margin: 0.4em 0; width: 8em; }
.note, .problem { color: #8a3b12; }
article p { margin: 0 0 1em; white-space: pre-wrap; }
)";

// Turns three bytes at a time into four digits of six bits each, highest bits first; a short last
// group is filled with zero bits and its unused digits become '='. The single byte 0x4D gives the
// chunk 0x4D0000, whose top two digits are 19 and 16, so the result is "TQ==". Empty input gives
// an empty string.
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t chunk = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
    // The shift binds tighter than the mask, so this is (chunk >> 18) & 63: an index from 0 to 63.
    out += digits[chunk >> 18 & 63];
    out += digits[chunk >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[chunk >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
  }
  return out;
}

// The anchors of the page. The links in List and the elements they jump to both take their names
// from these two functions, so a change of form here keeps them matched.
std::string ArticleId(int number) { return "article-" + std::to_string(number); }
std::string MenuId(int number) { return "menu-" + std::to_string(number); }

// Builds the page front to back in one stream. It keeps references to the issue and the credits,
// which must outlive it, and it serves for one Write: the stream is not emptied, so a second call
// would return the first page with another behind it.
class PageWriter {
 public:
  PageWriter(const ExportedIssue& issue, const std::optional<TitlePicture>& credits)
      : issue_(issue), credits_(credits) {}

  std::string Write(const std::optional<TitlePicture>& picture) {
    const IssueDescription& description = issue_.Description;
    const std::string title = EscapeXml(description.Title);
    out_ << "<!DOCTYPE html>\n<html lang=\"" << EscapeXml(description.Language)
         << "\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>" << title << "</title>\n"
         << HtmlMetaTags(description) << "<style>" << Stylesheet << "</style>\n</head>\n"
         << "<body>\n<header>\n";
    // The picture is embedded as a data URI, so the page needs no file beside it. The width and
    // height let a browser reserve the space before it decodes the PNG.
    if (picture) {
      out_ << "<img src=\"data:image/png;base64," << Base64(picture->Png) << "\" width=\""
           << picture->Width << "\" height=\"" << picture->Height
           << "\" alt=\"The magazine's title picture\">\n";
    }
    out_ << "<h1>" << title << "</h1>\n" << HtmlByline(description);
    if (issue_.Damaged()) {
      out_ << "<p class=\"note\">The reader cannot open this file (" << EscapeXml(issue_.LoadFault)
           << "); what could be read of it is shown here.</p>\n";
    }
    out_ << "</header>\n<nav aria-label=\"Menus\">\n<h2>Menus</h2>\n";
    // Menu 0 is the root: TreeBuilder starts the tree there, so the outermost list gets that
    // menu's anchor. An issue without menus still gets this list, with nothing in it.
    List(issue_.Tree, 0);
    // Orphans and OrphanNumbers run in parallel: the list at i belongs to the menu whose number
    // stands at i, and that number also becomes the list's anchor.
    for (size_t i = 0; i < issue_.Orphans.size(); ++i) {
      out_ << "<h3>Menu " << issue_.OrphanNumbers[i] << ", which no entry leads to</h3>\n";
      List(issue_.Orphans[i], issue_.OrphanNumbers[i]);
    }
    out_ << "</nav>\n<main>\n";
    Articles();
    if (credits_) {
      out_
          << "<section aria-label=\"Credits\">\n<h2>Credits</h2>\n<img src=\"data:image/png;base64,"
          << Base64(credits_->Png) << "\" width=\"" << credits_->Width << "\" height=\""
          << credits_->Height << "\" alt=\"The magazine's credits picture\">\n</section>\n";
    }
    out_ << "</main>\n";
    Problems();
    out_ << "</body>\n</html>\n";
    return out_.str();
  }

 private:
  // Writes one menu as a list and calls itself for the submenus, placing each inside the item that
  // opens it. The menu number is passed along because a TreeNode list does not carry the number of
  // the menu it came from.
  void List(const std::vector<TreeNode>& nodes, int menu) {
    out_ << "<ul id=\"" << MenuId(menu) << "\">\n";
    for (const TreeNode& node : nodes) {
      if (node.Target.Kind == What::Separator) {
        out_ << "<li class=\"separator\"><hr></li>\n";
        continue;
      }
      out_ << "<li>";
      // The anchor this link needs comes from Articles, which writes a section for each article,
      // also for those no menu opens.
      if (node.Target.Kind == What::Article) {
        out_ << "<a href=\"#" << ArticleId(node.Target.Number) << "\">" << EscapeXml(node.Text)
             << "</a>";
      } else if (node.Repeated) {
        // A menu that was already expanded elsewhere is linked, not listed again. TreeBuilder
        // leaves such a node without children, which keeps the anchors unique and the recursion
        // finite when menus open one another in a circle.
        out_ << "<a href=\"#" << MenuId(node.Target.Number) << "\">" << EscapeXml(node.Text)
             << "</a>";
      } else {
        out_ << EscapeXml(node.Text);
      }
      out_ << " <span class=\"action\">" << EscapeXml(Describe(node.Target))
           << (node.Repeated ? ", listed above" : "") << "</span>";
      if (!node.Children.empty()) {
        out_ << "\n";
        List(node.Children, node.Target.Number);
      }
      out_ << "</li>\n";
    }
    out_ << "</ul>\n";
  }

  void Articles() {
    // The numbers are used as indexes into the articles, which holds because ReadArticles gives
    // each article its own position as its number. The sections thus follow the menus, not the
    // order in the file.
    for (int number : ReadingOrder(issue_)) {
      const ExportArticle& article = issue_.Articles[size_t(number)];
      out_ << "<article id=\"" << ArticleId(article.Number) << "\">\n<h2>"
           << EscapeXml(article.Title.empty() ? "Article " + std::to_string(article.Number)
                                              : article.Title)
           << "</h2>\n";
      if (!article.Reachable) {
        out_ << "<p class=\"note\">No menu entry the reader can reach opens this article.</p>\n";
      }
      out_ << HtmlParagraphs(article.Paragraphs);
      out_ << "</article>\n";
    }
  }

  void Problems() {
    if (issue_.Problems.empty()) return;
    out_ << "<section aria-label=\"Problems\">\n<h2>Problems found in the file</h2>\n<ul>\n";
    for (const std::string& problem : issue_.Problems) {
      out_ << "<li class=\"problem\">" << EscapeXml(problem) << "</li>\n";
    }
    out_ << "</ul>\n</section>\n";
  }

  const ExportedIssue& issue_;
  // A reference to the caller's optional, not a copy: the PNG can be large, and the object has to
  // stay alive until Write returns.
  const std::optional<TitlePicture>& credits_;
  std::ostringstream out_;
};

}  // namespace

// The magazine's metadata in the page's head, in Dublin Core's names.
std::string HtmlMetaTags(const IssueDescription& description) {
  std::string tags;
  auto tag = [&](const char* name, const std::string& value) {
    // An empty value writes no tag at all, so a reader of the metadata can take a missing name as
    // not known.
    if (!value.empty()) {
      tags += std::string("<meta name=\"") + name + "\" content=\"" + EscapeXml(value) + "\">\n";
    }
  };
  tag("dcterms.date", description.Date);
  if (description.Magazine) {
    tag("dcterms.isPartOf", description.Magazine->Title);
    tag("dcterms.publisher", description.Magazine->Publisher);
    tag("dcterms.rights", description.Magazine->Rights);
    tag("description", description.Magazine->Description);
  }
  return tags;
}

// The same, visible under the title: the magazine, its publisher and the issue's date.
std::string HtmlByline(const IssueDescription& description) {
  std::vector<std::string> parts;
  if (description.Magazine) {
    for (const std::string* part :
         {&description.Magazine->Title, &description.Magazine->Publisher}) {
      // A part equal to the issue's title is left out because the heading just above already shows
      // it. The comparison uses the raw strings; escaping comes after it.
      if (!part->empty() && *part != description.Title) parts.push_back(EscapeXml(*part));
    }
  }
  if (!description.Date.empty()) parts.push_back(EscapeXml(description.Date));
  if (parts.empty()) return "";
  std::string line = "<p class=\"byline\">";
  // The parts were escaped when they were collected, so they are joined as they are; escaping the
  // line here would spoil both them and the separator.
  for (size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? " &middot; " : "") + parts[i];
  line += "</p>\n";
  if (description.Magazine && !description.Magazine->Rights.empty()) {
    line += "<p class=\"rights\">" + EscapeXml(description.Magazine->Rights) + "</p>\n";
  }
  return line;
}

std::string HtmlParagraphs(const std::vector<std::string>& paragraphs) {
  std::string html;
  // Each string becomes its own paragraph element, an empty one included. Only the text is
  // escaped, so callers pass raw UTF-8, not HTML.
  for (const std::string& paragraph : paragraphs) html += "<p>" + EscapeXml(paragraph) + "</p>\n";
  return html;
}

// Cleans the characters first, then replaces the four signs in a single pass, so the ampersands it
// writes are not escaped again. Going byte by byte is fine for UTF-8, where the bytes of a longer
// character are all 0x80 or above. The single quote is left alone: an attribute that takes this
// text must be in double quotes.
std::string EscapeXml(const std::string& raw) {
  std::string text = XmlCharacters(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> WriteHtmlExport(const ExportedIssue& issue,
                                         const std::optional<TitlePicture>& picture,
                                         const platform::WriteFolder& folder,
                                         const std::optional<TitlePicture>& credits) {
  std::string name = issue.Name + ".html";
  // The page is finished in memory before the output is touched, so a failure while building it
  // leaves an earlier export as it was.
  WriteOutput(folder, name, PageWriter(issue, credits).Write(picture));
  return {folder.PathOf(name).string()};
}

}  // namespace mrz
