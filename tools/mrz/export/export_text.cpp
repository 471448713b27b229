// The plain-text and markdown forms of an extracted issue, with a manifest that packs it again.
#include <sstream>

#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/issue_manifest.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;
using What = EntryTarget::What;

// Also carries PNG and raw body bytes, as a std::string may hold any byte. The path joins the list
// only once the output is written.
void WriteText(const platform::WriteFolder& folder, const std::string& name,
               const std::string& text, std::vector<std::string>& written) {
  WriteOutput(folder, name, text);
  written.push_back(folder.PathOf(name).string());
}

// Escapes one paragraph or title so that markdown shows it literally: "1. A*b" becomes "1\. A\*b".
// The text is taken as a single line, so the rules for the start of a line apply at index 0 only.
std::string Markdown(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Four leading blanks would make the paragraph a code block; a blank written as a
    // character reference is kept and shown, but does not count as indentation.
    if (i == 0 && c == ' ') {
      out += "&#32;";
      continue;
    }
    // "&amp;" in an article is text: escaped, the ampersand does not start a reference.
    bool special = std::string_view("\\`*_[]<>#|&").find(c) != std::string_view::npos;
    // These open a list, a heading underline or a code fence only at the start of a line;
    // elsewhere they stay as they are, so "well-known" is unchanged.
    bool leading = i == 0 && std::string_view("-+=~").find(c) != std::string_view::npos;
    if (special || leading) out += '\\';
    out += c;
  }
  // "1. text" at the start of a paragraph would be a list item.
  size_t digits = out.find_first_not_of("0123456789");
  // The mark after the digits is what gets escaped: "12) x" becomes "12\) x". Text made of digits
  // alone, such as "1995", gives npos and needs nothing.
  if (digits != std::string::npos && digits > 0 && (out[digits] == '.' || out[digits] == ')')) {
    out.insert(digits, 1, '\\');
  }
  return out;
}

// A YAML block ahead of the markdown index, as static site tools and pandoc read one; each value
// a quoted string, so that nothing in it is taken for YAML's syntax.
std::string FrontMatter(const IssueDescription& description) {
  // Fields without a value are left out, but the two "---" lines are written even when no field
  // remains.
  std::string block = "---\n";
  auto field = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    std::string quoted;
    for (char c : value) {
      // Inside a double-quoted YAML string a quote or a backslash needs a backslash before it, and
      // a line break is written as \n so that the value stays on one line.
      if (c == '"' || c == '\\') quoted += '\\';
      if (c == '\n') {
        quoted += "\\n";
        continue;
      }
      quoted += c;
    }
    block += std::string(name) + ": \"" + quoted + "\"\n";
  };
  field("title", description.Title);
  field("date", description.Date);
  field("lang", description.Language);
  if (description.Magazine) {
    field("magazine", description.Magazine->Title);
    field("publisher", description.Magazine->Publisher);
    field("rights", description.Magazine->Rights);
    field("description", description.Magazine->Description);
  }
  return block + "---\n\n";
}

// Only 1 takes the singular: "0 articles", "1 article", "2 articles".
std::string Counted(size_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Builds the index, as markdown or plain text, in out_. Write is meant to run once per object,
// since out_ and sections_ keep what an earlier run left. The issue and the pictures are held by
// reference and must outlive the writer.
class IndexWriter {
 public:
  IndexWriter(const ExportedIssue& issue, bool markdown, const ExportPictures& pictures = {})
      : issue_(issue), markdown_(markdown), pictures_(pictures) {}

  std::string Write() {
    const IssueReport& report = issue_.Report;
    if (markdown_) out_ << FrontMatter(issue_.Description);
    std::string heading = issue_.Name + ": " + Counted(issue_.Articles.size(), "article") + ", " +
                          Counted(report.Menus.size(), "menu");
    out_ << (markdown_ ? "# " + Markdown(heading) : heading) << "\n\n";
    if (markdown_ && pictures_.Title) out_ << "![The magazine's title picture](title.png)\n\n";
    // A damaged issue still gets its full index, with the loader's reason ahead of whatever could
    // be read.
    if (issue_.Damaged()) {
      out_ << "The reader cannot open this file (" << issue_.LoadFault
           << "); what could be read of it is listed here.\n\n";
    }
    if (report.HasHeader) {
      out_ << "Menu 0 opens at column " << report.MenuLeft << ", row " << report.MenuTop << ".\n\n";
    }
    Section("Menus");
    if (issue_.Tree.empty()) Item("(none could be read)", 0);
    Nodes(issue_.Tree, 0);
    // Orphans and OrphanNumbers run in parallel: the same index gives a menu's entries and its
    // number.
    for (size_t i = 0; i < issue_.Orphans.size(); ++i) {
      Section("Menu " + std::to_string(issue_.OrphanNumbers[i]) + ", which no entry leads to");
      Nodes(issue_.Orphans[i], 0);
    }
    Section("Articles");
    for (const ExportArticle& article : issue_.Articles) {
      // The title is escaped for markdown, but FileStem goes in unchanged, because the link has to
      // match the file's name exactly.
      std::string line = Number(article.Number) + " " + Quoted(article.Title);
      line += markdown_ ? " [" + article.FileStem + ".md](" + article.FileStem + ".md)"
                        : " (" + article.FileStem + ".txt)";
      if (!article.Reachable) line += ", not reachable from the menus";
      Item(line, 0);
    }
    if (markdown_ && pictures_.Credits) {
      Section("Credits");
      out_ << "![The credits picture](credits.png)\n";
    }
    if (!issue_.Problems.empty()) Section("Problems");
    // Problems are escaped as well, since characters such as "<" or "*" in them would otherwise
    // act as markup.
    for (const std::string& problem : issue_.Problems) Item(Plain(problem), 0);
    return out_.str();
  }

 private:
  std::string Plain(const std::string& text) const { return markdown_ ? Markdown(text) : text; }
  std::string Quoted(const std::string& title) const {
    return std::string("\"").append(Plain(title)).append("\"");
  }
  // Pads to two digits, so 2 becomes "02" while 12 and 120 stay as they are.
  static std::string Number(int n) {
    return std::string(n < 10 ? "0" : "").append(std::to_string(n));
  }

  // Puts a blank line before each section but the first, which already follows the blank line
  // after the heading or the notes below it.
  void Section(const std::string& title) {
    if (sections_++ > 0) out_ << "\n";
    out_ << (markdown_ ? "## " + Markdown(title) : title) << "\n\n";
  }
  void Item(const std::string& text, int depth) {
    // Each level indents by two blanks, the width of "- ", so markdown nests the item under its
    // parent. Plain text starts two blanks in: depth 1 gives 4 blanks there and 2 in markdown.
    out_ << std::string(size_t(depth) * 2 + (markdown_ ? 0 : 2), ' ') << (markdown_ ? "- " : "")
         << text << "\n";
  }

  std::string Action(const TreeNode& node) const {
    std::string action = Describe(node.Target);
    if (node.Target.Kind == What::Article) {
      // The target's number is used directly as an index, so Articles must be in number order, and
      // a target of kind Article must name one that exists.
      const ExportArticle& article = issue_.Articles[size_t(node.Target.Number)];
      std::string file = article.FileStem + (markdown_ ? ".md" : ".txt");
      action.append(" ").append(Quoted(article.Title));
      action += markdown_ ? " [" + file + "](" + file + ")" : " (" + file + ")";
    }
    if (node.Repeated) action += " (listed above)";
    return action;
  }

  // Prints each entry and then its children one level deeper. The recursion ends because the tree
  // expands a submenu only where it is first reached; later entries just carry the "(listed
  // above)" remark.
  void Nodes(const std::vector<TreeNode>& nodes, int depth) {
    for (const TreeNode& node : nodes) {
      if (node.Target.Kind == What::Separator) {
        Item(markdown_ ? "(separator)" : "----", depth);
        continue;
      }
      Item(Quoted(node.Text) + ": " + Action(node), depth);
      Nodes(node.Children, depth + 1);
    }
  }

  const ExportedIssue& issue_;
  bool markdown_;
  const ExportPictures& pictures_;
  int sections_ = 0;
  std::ostringstream out_;
};

// An article's file, written a paragraph at a time: an article may run to hundreds of
// megabytes, and a second copy of it in memory is not needed.
void WriteArticleFile(const platform::WriteFolder& folder, const std::string& name,
                      const ExportArticle& article, bool markdown,
                      std::vector<std::string>& written) {
  constexpr size_t ChunkBytes = size_t(1) << 20;
  platform::StagedFile file;
  std::string error;
  // After the first failure ok stays false, which skips the remaining steps and keeps that
  // failure's message in error for the throw below.
  bool ok = file.Begin(folder, name, error);
  std::string chunk = markdown ? "# " + Markdown(article.Title) + "\n\n" : "";
  for (size_t i = 0; ok && i < article.Paragraphs.size(); ++i) {
    // Paragraphs are set apart by a blank line in both forms: "A" and "B" give "A", an empty line,
    // then "B". Markdown would otherwise run them together.
    if (i > 0) chunk += "\n";
    chunk += markdown ? Markdown(article.Paragraphs[i]) : article.Paragraphs[i];
    chunk += "\n";
    // Checked after a whole paragraph, so a chunk can exceed 1 MiB by the length of the last
    // paragraph added.
    if (chunk.size() >= ChunkBytes) {
      ok = file.Append(chunk, error);
      chunk.clear();
    }
  }
  // Writes what is left after the last full chunk; for a short article that is all of it.
  if (ok) ok = file.Append(chunk, error);
  // Commit is reached only when every Append has succeeded, and the path is listed only after
  // Commit.
  if (!ok || !file.Commit(error)) throw InputError(error);
  written.push_back(folder.PathOf(name).string());
}

}  // namespace

std::vector<std::string> WriteTextExport(const ExportedIssue& issue,
                                         const platform::WriteFolder& folder, bool markdown,
                                         const ExportPictures& pictures) {
  platform::WriteFolder dir = OpenOutputBelow(folder, issue.Name);
  std::vector<std::string> written;
  // Markdown shows the pictures beside the text; plain text has no way to.
  const ExportPictures shown = markdown ? pictures : ExportPictures{};
  // Pairs each file name with a pointer to its picture, so that the loop does not copy the PNG
  // data; a picture that is not there is skipped.
  for (const auto& [name, picture] :
       {std::pair{"title.png", &shown.Title}, std::pair{"credits.png", &shown.Credits}}) {
    if (!*picture) continue;
    WriteText(dir, name, std::string((*picture)->Png.begin(), (*picture)->Png.end()), written);
  }
  for (const ExportArticle& article : issue.Articles) {
    WriteArticleFile(dir, article.FileStem + (markdown ? ".md" : ".txt"), article, markdown,
                     written);
  }
  WriteText(dir, markdown ? "index.md" : "index.txt", IndexWriter(issue, markdown, shown).Write(),
            written);
  WriteText(dir, "index.json", IndexJson(issue, markdown ? ".md" : ".txt"), written);
  // The manifest's texts are code page 437, the font's, whatever the export was read in.
  if (!markdown && issue.Packable && issue.CodePageNumber == 437) {
    // One name per article, in the order of Articles and equal to the names written above, so that
    // the manifest points at files in the same folder.
    std::vector<std::string> files;
    for (const ExportArticle& article : issue.Articles) files.push_back(article.FileStem + ".txt");
    WriteText(dir, "issue.toml",
              "# Packs the issue again: mrz pack issue.toml -o " + issue.Name + ".MRZ\n" +
                  ManifestText(*issue.Packable, issue.Report, files),
              written);
    // Where the packable content holds a raw body, its bytes are written unchanged to a file of
    // their own beside the manifest.
    if (issue.Packable->RawBody) {
      const std::vector<uint8_t>& body = issue.Packable->RawBody->Bytes;
      WriteText(dir, RawBodyFile, std::string(body.begin(), body.end()), written);
    }
  }
  return written;
}

}  // namespace mrz
