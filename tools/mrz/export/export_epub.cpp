// The EPUB 3 form of an extracted issue: a chapter per article, the navigation from the menu
// tree, the title picture as the cover, zipped with libzip.
#include <zip.h>

#include <algorithm>
#include <deque>
#include <sstream>

#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/export/export_formats.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;
using What = EntryTarget::What;

// pre-wrap keeps the runs of spaces and the line breaks inside a paragraph, which a browser would
// otherwise fold into single spaces.
constexpr const char* Stylesheet = R"(body { font-family: serif; line-height: 1.5; }
h1, h2 { font-family: sans-serif; }
p { margin: 0 0 0.8em; white-space: pre-wrap; }
.action { color: #5f5a4e; font-size: 0.9em; }
.note { color: #8a3b12; }
.cover { text-align: center; }
.cover img { max-width: 100%; }
)";

// Wraps a body into a complete page. Language and title are escaped here, but the body goes in as
// it is, so callers must escape the text they put into it. The style sheet is linked by its bare
// name, which works because the pages lie beside it in the EPUB folder.
std::string Xhtml(const std::string& lang, const std::string& title, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\""
         " lang=\"" +
         EscapeXml(lang) + "\" xml:lang=\"" + EscapeXml(lang) +
         "\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" + EscapeXml(title) +
         "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n"
         "<body>\n" +
         body + "</body>\n</html>\n";
}

// Links, manifest and archive entries all take the name from here, so they cannot drift apart.
// Article 7 gives article-7.xhtml.
std::string ChapterFile(int article) { return "article-" + std::to_string(article) + ".xhtml"; }

// An article 7 without a title is called "Article 7". The result is not escaped yet.
std::string Heading(const ExportArticle& article) {
  return article.Title.empty() ? "Article " + std::to_string(article.Number) : article.Title;
}

std::string Chapter(const ExportArticle& article, const std::string& lang) {
  std::string body = "<h1>" + EscapeXml(Heading(article)) + "</h1>\n";
  // An article that cannot be reached still gets its chapter, with a note saying so.
  if (!article.Reachable) {
    body += "<p class=\"note\">No menu entry the reader can reach opens this article.</p>\n";
  }
  for (const std::string& paragraph : article.Paragraphs) {
    body += "<p>" + EscapeXml(paragraph) + "</p>\n";
  }
  return Xhtml(lang, Heading(article), body);
}

// The table of contents: the entries that lead to articles, under the submenus that hold them,
// each article where it is first reached (the book's reading order follows them). A list item
// of the navigation must link or hold a list, so other entries are left to the full list of
// the menus that follows it.
std::string TocItems(const std::vector<TreeNode>& nodes, std::vector<int>& order) {
  std::string items;
  for (const TreeNode& node : nodes) {
    int n = node.Target.Number;
    // The order list doubles as the record of what has been listed, and the recursion shares it,
    // so an article under two menus is linked only at the first.
    if (node.Target.Kind == What::Article &&
        std::find(order.begin(), order.end(), n) == order.end()) {
      order.push_back(n);
      items += "<li><a href=\"" + ChapterFile(n) + "\">" + EscapeXml(node.Text) + "</a></li>\n";
    } else if (node.Target.Kind == What::Submenu && !node.Repeated) {
      std::string inner = TocItems(node.Children, order);
      // A submenu that adds no new article is left out, as its list would be empty: one whose only
      // entry is article 3, already linked above, leaves no trace.
      if (!inner.empty()) {
        items += "<li><span>" + EscapeXml(node.Text) + "</span>\n<ol>\n" + inner + "</ol></li>\n";
      }
    }
  }
  return items;
}

std::string TableOfContents(const ExportedIssue& issue) {
  // Only TocItems needs this list, to tell which articles it has linked; it is dropped afterwards.
  std::vector<int> listed;
  return TocItems(issue.Tree, listed);
}

// Unlike the table of contents, this shows the entries of a menu whatever they lead to, with what
// each one does beside its text.
std::string MenuList(const std::vector<TreeNode>& nodes) {
  std::string list = "<ul>\n";
  for (const TreeNode& node : nodes) {
    if (node.Target.Kind == What::Separator) {
      list += "<li>----</li>\n";
      continue;
    }
    std::string text = EscapeXml(node.Text);
    if (node.Target.Kind == What::Article) {
      text = "<a href=\"" + ChapterFile(node.Target.Number) + "\">" + text + "</a>";
    }
    list += "<li>" + text + " <span class=\"action\">" + EscapeXml(Describe(node.Target)) +
            (node.Repeated ? ", listed above" : "") + "</span>";
    // The nested list goes inside the item of the entry that opens it, before that item is closed.
    if (!node.Children.empty()) list.append("\n").append(MenuList(node.Children));
    list += "</li>\n";
  }
  return list + "</ul>\n";
}

std::string Navigation(const ExportedIssue& issue) {
  std::string tree = TableOfContents(issue);
  // The link to the full menus comes first, so the list has an item even for an issue whose menus
  // lead to no article.
  std::string toc = "<li><a href=\"#menus\">The menus in full</a></li>\n" + tree;
  std::string others;
  for (const ExportArticle& article : issue.Articles) {
    // The finished markup is searched for the quoted file name, just as TocItems writes it in a
    // link. Articles not found there are collected under a heading of their own, so that every
    // chapter can be opened from the contents.
    const std::string quoted = std::string("\"").append(ChapterFile(article.Number)).append("\"");
    if (tree.find(quoted) != std::string::npos) continue;
    others += "<li><a href=\"" + ChapterFile(article.Number) + "\">" + EscapeXml(Heading(article)) +
              "</a></li>\n";
  }
  if (!others.empty()) {
    toc +=
        "<li><span>Articles no menu entry leads to first</span>\n<ol>\n" + others + "</ol></li>\n";
  }
  std::string body = "<nav epub:type=\"toc\" id=\"toc\">\n<h1>" + EscapeXml(issue.Name) +
                     "</h1>\n<ol>\n" + toc +
                     "</ol>\n</nav>\n<section id=\"menus\">\n"
                     "<h2>The menus in full</h2>\n" +
                     MenuList(issue.Tree);
  // Orphans and OrphanNumbers run side by side: the number at a place belongs to the menu at the
  // same place.
  for (size_t i = 0; i < issue.Orphans.size(); ++i) {
    body += "<h3>Menu " + std::to_string(issue.OrphanNumbers[i]) +
            ", which no entry leads to</h3>\n" + MenuList(issue.Orphans[i]);
  }
  if (!issue.Problems.empty()) {
    body += "<h2>Problems found in the file</h2>\n<ul>\n";
    for (const std::string& problem : issue.Problems)
      body += "<li>" + EscapeXml(problem) + "</li>\n";
    body += "</ul>\n";
  }
  // Closes the section opened before the full menus, which therefore also holds the orphan menus
  // and the problems.
  return Xhtml(issue.Description.Language, issue.Description.Title, body + "</section>\n");
}

// A stable identifier for the book: a name-based UUID from the issue's name and contents.
std::string BookId(const ExportedIssue& issue) {
  // Two 64-bit states each take in every byte. Unsigned multiplication wraps round, which is
  // intended, and the order of the bytes counts. Another starting value or factor would give the
  // same issue a different identifier.
  uint64_t a = 14695981039346656037ull, b = 1099511628211ull;
  auto mix = [&](uint8_t byte) {
    a = (a ^ byte) * 1099511628211ull;
    b = (b + byte) * 6364136223846793005ull + 1442695040888963407ull;
  };
  for (char c : issue.Name) mix(uint8_t(c));
  // Only titles and paragraphs follow the name, so a change in the menus, the date or the pictures
  // leaves the identifier as it was.
  for (const ExportArticle& article : issue.Articles) {
    for (char c : article.Title) mix(uint8_t(c));
    for (const std::string& p : article.Paragraphs)
      for (char c : p) mix(uint8_t(c));
  }
  char text[40];
  // Written as groups of 8, 4, 4, 4 and 12 digits, 36 characters with the hyphens. The fixed 5 and
  // a stand where a UUID keeps its version and its variant; the masks cut the other parts to the
  // digits that remain.
  std::snprintf(text, sizeof text, "%08x-%04x-5%03x-a%03x-%012llx", unsigned(a >> 32),
                unsigned(a >> 16 & 0xFFFF), unsigned(a & 0xFFF), unsigned(b >> 52 & 0xFFF),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

// The magazine's metadata as Dublin Core; the file's name is the source it was made from.
std::string DublinCore(const IssueDescription& description, const std::string& name) {
  // Title and language are written in any case, as EPUB requires both.
  std::string dc = "<dc:title>" + EscapeXml(description.Title) + "</dc:title>\n<dc:language>" +
                   EscapeXml(description.Language) + "</dc:language>\n";
  auto element = [&](const char* tag, const std::string& value) {
    // A field without a value gets no element at all instead of an empty one.
    if (!value.empty()) {
      dc += std::string("<dc:") + tag + ">" + EscapeXml(value) + "</dc:" + tag + ">\n";
    }
  };
  element("date", description.Date);
  element("source", name);
  if (description.Magazine) {
    const MagazineMeta& magazine = *description.Magazine;
    element("publisher", magazine.Publisher);
    element("rights", magazine.Rights);
    element("description", magazine.Description);
    // The magazine's title is added only where it differs from the issue's, which is already in
    // dc:title.
    if (!magazine.Title.empty() && magazine.Title != description.Title) {
      element("relation", magazine.Title);
    }
  }
  return dc;
}

// The book changes only with the issue: its date stands for the last change where it has a
// whole one, else a fixed one, so that the same issue gives the same book.
std::string Modified(const std::string& date) {
  // A whole date is told by its length: 1994-05-01 has 10 characters and becomes
  // 1994-05-01T00:00:00Z, while 1994-05 or an empty date gives way to the fixed one.
  return (date.size() == 10 ? date : std::string("2000-01-01")) + "T00:00:00Z";
}

// Builds the package document, whose manifest has to list the files WriteEpubExport puts in the
// EPUB folder beside it. The two flags must therefore agree with the pictures added there.
std::string Package(const ExportedIssue& issue, bool cover, bool credits) {
  std::ostringstream opf;
  opf << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
         "unique-identifier=\"book-id\" xml:lang=\""
      << EscapeXml(issue.Description.Language)
      << "\">\n<metadata "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      << "<dc:identifier id=\"book-id\">urn:uuid:" << BookId(issue) << "</dc:identifier>\n"
      << DublinCore(issue.Description, issue.Name) << "<meta property=\"dcterms:modified\">"
      << Modified(issue.Description.Date) << "</meta>\n</metadata>\n"
      << "<manifest>\n<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
         "properties=\"nav\"/>\n<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
  if (cover) {
    opf << "<item id=\"cover-image\" href=\"cover.png\" media-type=\"image/png\" "
           "properties=\"cover-image\"/>\n<item id=\"cover\" href=\"cover.xhtml\" "
           "media-type=\"application/xhtml+xml\"/>\n";
  }
  if (credits) {
    opf << "<item id=\"credits-image\" href=\"credits.png\" media-type=\"image/png\"/>\n"
           "<item id=\"credits\" href=\"credits.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  }
  for (const ExportArticle& article : issue.Articles) {
    opf << "<item id=\"article-" << article.Number << "\" href=\"" << ChapterFile(article.Number)
        << "\" media-type=\"application/xhtml+xml\"/>\n";
  }
  // The spine is the order of reading: cover, navigation, articles, credits. Each idref must
  // repeat the id of a manifest item above.
  opf << "</manifest>\n<spine>\n";
  if (cover) opf << "<itemref idref=\"cover\"/>\n";
  opf << "<itemref idref=\"nav\"/>\n";
  for (int article : ReadingOrder(issue)) {
    opf << "<itemref idref=\"article-" << article << "\"/>\n";
  }
  if (credits) opf << "<itemref idref=\"credits\"/>\n";
  opf << "</spine>\n</package>\n";
  return opf.str();
}

// Tells a reader where the package document lies; the path must match the name under which
// WriteEpubExport adds it.
constexpr const char* Container =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n<rootfiles>\n<rootfile "
    "full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "</rootfiles>\n</container>\n";

// The book's files, zipped in memory: the mimetype first and stored, as readers expect.
class Book {
 public:
  void Add(const std::string& name, std::string content) {
    files_.push_back({name, std::move(content)});
  }

  // Builds the archive in memory and returns its bytes. libzip is given pointers to the contents
  // in files_, not copies, and reads them only in zip_close, so the files must stay unchanged
  // until then.
  std::vector<uint8_t> Zip(const std::string& what) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive =
        memory == nullptr ? nullptr : zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
      // zip_open_from_source takes over the source only when it succeeds; after a failure it is
      // still ours to free.
      if (memory != nullptr) zip_source_free(memory);
      throw InputError(what + ": cannot make the zip archive: " + zip_error_strerror(&error));
    }
    // Takes a second reference: zip_close gives up the archive's own, and without this one the
    // finished bytes would be gone before Contents could read them.
    zip_source_keep(memory);
    for (const auto& [name, content] : files_) {
      zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
      zip_int64_t index =
          source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        // As above, a source that zip_file_add did not accept still has to be freed here.
        if (source != nullptr) zip_source_free(source);
        Fail(archive, memory, what);
      }
      // The mimetype is stored uncompressed, so that its text can be read at a fixed place near
      // the start of the file.
      zip_set_file_compression(archive, zip_uint64_t(index),
                               name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
      // A fixed time instead of the current one, so that the same issue gives the same bytes on
      // each run.
      zip_file_set_mtime(archive, zip_uint64_t(index), 946684800, 0);  // 2000-01-01
    }
    // The archive is written only now. When that fails it stays open, and Fail discards it.
    if (zip_close(archive) != 0) Fail(archive, memory, what);
    std::vector<uint8_t> bytes = Contents(memory);
    zip_source_free(memory);
    return bytes;
  }

 private:
  [[noreturn]] static void Fail(zip_t* archive, zip_source_t* memory, const std::string& what) {
    // The message is copied first, because the text belongs to the archive that zip_discard frees.
    // The last free then drops the reference taken by zip_source_keep.
    std::string message = zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(memory);
    throw InputError(what + ": cannot make the zip archive: " + message);
  }

  // An empty result stands for failure, which WriteEpubExport turns into an error. The bytes are
  // cut to the number actually read.
  static std::vector<uint8_t> Contents(zip_source_t* memory) {
    std::vector<uint8_t> bytes;
    zip_stat_t stat;
    if (zip_source_stat(memory, &stat) != 0 || zip_source_open(memory) != 0) return bytes;
    bytes.resize(size_t(stat.size));
    zip_int64_t read = zip_source_read(memory, bytes.data(), bytes.size());
    zip_source_close(memory);
    bytes.resize(read < 0 ? 0 : size_t(read));
    return bytes;
  }

  std::deque<std::pair<std::string, std::string>> files_;
};

}  // namespace

std::vector<std::string> WriteEpubExport(const ExportedIssue& issue,
                                         const std::optional<TitlePicture>& picture,
                                         const platform::WriteFolder& folder,
                                         const std::optional<TitlePicture>& credits) {
  Book book;
  // Must be the first file added, since Zip writes them in the order they came.
  book.Add("mimetype", "application/epub+zip");
  book.Add("META-INF/container.xml", Container);
  book.Add("EPUB/package.opf", Package(issue, picture.has_value(), credits.has_value()));
  book.Add("EPUB/style.css", Stylesheet);
  book.Add("EPUB/nav.xhtml", Navigation(issue));
  if (picture) {
    // The string serves as a plain byte buffer: Zip uses its size, so zero bytes in the picture do
    // no harm.
    book.Add("EPUB/cover.png", std::string(picture->Png.begin(), picture->Png.end()));
    book.Add("EPUB/cover.xhtml",
             Xhtml(issue.Description.Language, issue.Description.Title,
                   "<div class=\"cover\"><img src=\"cover.png\" alt=\"The magazine's "
                   "title picture\"/></div>\n"));
  }
  for (const ExportArticle& article : issue.Articles) {
    book.Add("EPUB/" + ChapterFile(article.Number), Chapter(article, issue.Description.Language));
  }
  if (credits) {
    book.Add("EPUB/credits.png", std::string(credits->Png.begin(), credits->Png.end()));
    book.Add("EPUB/credits.xhtml",
             Xhtml(issue.Description.Language, "Credits",
                   "<div class=\"cover\"><img src=\"credits.png\" alt=\"The magazine's "
                   "credits picture\"/></div>\n"));
  }
  std::string name = issue.Name + ".epub";
  fs::path path = folder.PathOf(name);
  // The whole book is made before anything is written, so a failure in zipping leaves the output
  // folder as it was.
  std::vector<uint8_t> bytes = book.Zip(path.string());
  if (bytes.empty()) throw InputError(path.string() + ": cannot make the zip archive");
  WriteOutput(folder, name, bytes);
  return {path.string()};
}

}  // namespace mrz
