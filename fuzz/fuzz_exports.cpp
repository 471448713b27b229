// Arbitrary bytes as an issue datafile through every form `mrz extract` writes: text, markdown,
// the HTML page, the EPUB book and the JSON line of a batch run. A damaged issue is still
// exported (whatever could be read of it), so each form must come out as something its reader
// takes: UTF-8 text, a manifest toml++ parses, an EPUB whose XML documents are well formed and
// whose mimetype comes first and stored, an HTML page an HTML parser reads without faults that
// matter, and a line of strict JSON. An issue the toolkit cannot read at all (InputError) is
// fine; a crash, a sanitizer report or an output that does not parse is a finding.
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <stdlib.h>
#include <toml++/toml.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gfx/png_file.h"
#include "json_check.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/export/export_batch.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/export/export_issue.h"

namespace {

namespace fs = std::filesystem;

// Larger inputs are passed over: the loader and four writers per input are slow enough (64 KiB).
constexpr size_t MaxInput = size_t(64) << 10;

[[noreturn]] void Finding(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "fuzz_exports: %s: %s\n", file.c_str(), what.c_str());
  std::abort();
}

// The process's own folder, made once under an unpredictable name, holding the input as an
// issue datafile and the output folder the exports go to. Its name is never destroyed: the exit
// handler that removes the folder runs after the destructors of statics made before it.
const fs::path& Folder() {
  static const fs::path& folder = *[] {
    std::string pattern = (fs::temp_directory_path() / "marziplex-fuzz-exports-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Finding(pattern, "mkdtemp failed");
    std::atexit([] {
      std::error_code error;
      fs::remove_all(Folder(), error);
    });
    return new fs::path(pattern);
  }();
  return folder;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Finding(path, "written but cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RequireUtf8(const std::string& file, const std::string& text) {
  size_t where = 0;
  if (!fuzz_support::IsUtf8(text, where)) {
    Finding(file, "not UTF-8 at offset " + std::to_string(where));
  }
}

// --- text and markdown ---

void CheckTextExport(const std::vector<std::string>& written) {
  for (const std::string& path : written) {
    // The body a manifest gives as it stands is bytes, not text.
    if (fs::path(path).filename() == "body.bin") continue;
    std::string text = Contents(path);
    RequireUtf8(path, text);
    if (fs::path(path).filename() != "issue.toml") continue;
    try {
      (void)toml::parse(text, path);
    } catch (const toml::parse_error& error) {
      Finding(path, std::string("toml++ refuses it: ") + std::string(error.description()));
    }
  }
}

// --- HTML ---

// libxml2's HTML parser knows HTML 4, so the page's HTML5 elements (header, nav, main,
// article, section) are unknown tags to it; that is the one error it may report. Everything
// else it reports is a real fault of the page: a stray '<' or '&' from unescaped text, a tag
// closed out of order, bytes that are not UTF-8.
struct HtmlErrors {
  std::string First;
};

void CollectHtmlError(void* context, xmlErrorPtr error) {
  auto* errors = static_cast<HtmlErrors*>(context);
  if (error->code == XML_HTML_UNKNOWN_TAG || !errors->First.empty()) return;
  errors->First = "line " + std::to_string(error->line) + ": " +
                  (error->message != nullptr ? error->message : "(no message)");
}

size_t CountElements(xmlNodePtr node, const char* name) {
  size_t count = 0;
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0) ++count;
    count += CountElements(node->children, name);
  }
  return count;
}

void CheckHtml(const std::string& path, const mrz::ExportedIssue& issue) {
  std::string page = Contents(path);
  RequireUtf8(path, page);
  // HTML5 takes no control characters but white space; the page's texts come from the issue.
  for (size_t i = 0; i < page.size(); ++i) {
    auto c = uint8_t(page[i]);
    bool c1 = c == 0xC2 && i + 1 < page.size() && uint8_t(page[i + 1]) < 0xA0;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c1) {
      Finding(path, "a control character at offset " + std::to_string(i));
    }
  }
  HtmlErrors errors;
  xmlSetStructuredErrorFunc(&errors, CollectHtmlError);
  htmlDocPtr doc = htmlReadMemory(page.data(), int(page.size()), path.c_str(), "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOWARNING);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  size_t articles = doc == nullptr ? 0 : CountElements(xmlDocGetRootElement(doc), "article");
  xmlFreeDoc(doc);
  if (doc == nullptr) Finding(path, "the HTML parser makes nothing of it");
  if (!errors.First.empty()) Finding(path, "HTML parser: " + errors.First);
  // Text that broke out of its element would show here before anywhere else.
  if (articles != issue.Articles.size()) {
    Finding(path, std::to_string(articles) + " article elements for " +
                      std::to_string(issue.Articles.size()) + " articles");
  }
}

// --- EPUB ---

// Well-formed XML: no network, no DTD loaded, entities left as they are.
xmlDocPtr ParseXml(const std::string& name, const std::string& text) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) Finding(name, "no memory for the XML parser");
  xmlDocPtr doc = xmlCtxtReadMemory(context, text.data(), int(text.size()), name.c_str(), nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr || context->wellFormed == 0) {
    xmlErrorPtr error = xmlCtxtGetLastError(context);
    std::string why = error != nullptr && error->message != nullptr
                          ? "line " + std::to_string(error->line) + ": " + error->message
                          : "no document";
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    Finding(name, "not well-formed XML: " + why);
  }
  xmlFreeParserCtxt(context);
  return doc;
}

// The href of every item of the package's manifest.
void ManifestHrefs(xmlNodePtr node, std::vector<std::string>& hrefs) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "item") == 0) {
      xmlChar* href = xmlGetProp(node, BAD_CAST "href");
      hrefs.emplace_back(href != nullptr ? reinterpret_cast<const char*>(href) : "");
      xmlFree(href);
    }
    ManifestHrefs(node->children, hrefs);
  }
}

// What readers check before anything else: the archive's first local header is the mimetype,
// stored, with no extra field, so that its bytes sit at a fixed offset.
void CheckMimetypeFirst(const std::string& path, const std::string& book) {
  const std::string content = "application/epub+zip";
  auto word = [&](size_t at) {
    return unsigned(uint8_t(book[at])) | unsigned(uint8_t(book[at + 1])) << 8;
  };
  bool ok = book.size() >= 30 + 8 + content.size() && book.compare(0, 4, "PK\x03\x04") == 0 &&
            word(8) == 0 && word(26) == 8 && word(28) == 0 &&
            book.compare(30, 8, "mimetype") == 0 && book.compare(38, content.size(), content) == 0;
  if (!ok) Finding(path, "the archive does not start with the mimetype, stored");
}

void CheckEpub(const std::string& path, const mrz::ExportedIssue& issue) {
  std::string book = Contents(path);
  CheckMimetypeFirst(path, book);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(book.data(), book.size(), 0, &error);
  zip_t* archive = source == nullptr
                       ? nullptr
                       : zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    std::string why = zip_error_strerror(&error);
    if (source != nullptr) zip_source_free(source);
    zip_error_fini(&error);
    Finding(path, "libzip cannot open it: " + why);
  }
  zip_error_fini(&error);
  std::map<std::string, std::string> members;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0) {
      file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    }
    std::string name = file != nullptr ? stat.name : "";
    std::string content(file != nullptr ? size_t(stat.size) : 0, '\0');
    bool read = file != nullptr &&
                zip_fread(file, content.data(), content.size()) == zip_int64_t(content.size());
    if (file != nullptr) zip_fclose(file);
    if (!read) {
      zip_discard(archive);
      Finding(path, "member " + std::to_string(i) + " cannot be read back");
    }
    if (i == 0 && (name != "mimetype" || stat.comp_method != ZIP_CM_STORE)) {
      zip_discard(archive);
      Finding(path, "the first member is not the mimetype, stored");
    }
    if (!members.emplace(name, std::move(content)).second) {
      zip_discard(archive);
      Finding(path, "two members named " + name);
    }
  }
  zip_discard(archive);

  size_t chapters = 0;
  for (const auto& [name, content] : members) {
    bool xml = name.ends_with(".xhtml") || name.ends_with(".opf") || name.ends_with(".xml");
    if (!xml) continue;
    RequireUtf8(path + ":" + name, content);
    xmlDocPtr doc = ParseXml(path + ":" + name, content);
    if (name == "EPUB/package.opf") {
      std::vector<std::string> hrefs;
      ManifestHrefs(xmlDocGetRootElement(doc), hrefs);
      for (const std::string& href : hrefs) {
        if (members.count("EPUB/" + href) == 0) {
          xmlFreeDoc(doc);
          Finding(path, "the package lists " + href + ", which the book does not hold");
        }
      }
    }
    xmlFreeDoc(doc);
    if (name.starts_with("EPUB/article-")) ++chapters;
  }
  for (const char* needed : {"META-INF/container.xml", "EPUB/package.opf", "EPUB/nav.xhtml"}) {
    if (members.count(needed) == 0) Finding(path, std::string("no ") + needed);
  }
  if (chapters != issue.Articles.size()) {
    Finding(path, std::to_string(chapters) + " chapters for " +
                      std::to_string(issue.Articles.size()) + " articles");
  }
}

// --- the JSON line ---

// The outcome `mrz extract --json` reports for the issue, with the files of every form.
mrz::IssueOutcome OutcomeOf(const mrz::ExportedIssue& issue,
                            const std::vector<std::string>& outputs) {
  mrz::IssueOutcome outcome;
  outcome.File = issue.File.string();
  outcome.Ok = !issue.Damaged();
  if (issue.Damaged()) {
    std::string fault = mrz::DamageOf(issue);
    outcome.Error = outcome.File + ": damaged: " + fault;
  }
  outcome.Notes = issue.Problems;
  outcome.Articles = int(issue.Articles.size());
  outcome.Menus = int(issue.Report.Menus.size());
  outcome.Outputs = outputs;
  outcome.Files = int(outputs.size());
  return outcome;
}

void CheckJson(const std::string& line) {
  std::string error;
  if (!fuzz_support::IsJson(line, error)) Finding("the JSON line", error + ": " + line);
  if (line.find('\n') != std::string::npos) Finding("the JSON line", "more than one line");
}

// --- the run ---

// The validator is the verdict of every JSON line, so it is tried on what it must take and
// what it must refuse before any input is.
void CheckValidator() {
  const char* good[] = {"{}", " [1, -0.5e+3, true, false, null] ",
                        R"({"a":"\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00 é"})", "[[[]]]", "0"};
  const char* bad[] = {"",
                       "{",
                       "[1,]",
                       R"({"a" 1})",
                       "01",
                       "1.",
                       "-",
                       "\"\x01\"",
                       R"("\ud800")",
                       R"("\x")",
                       "\"\xC3\"",
                       "\"\xED\xA0\x80\"",
                       "[] []",
                       "tru",
                       "{1:2}",
                       "\"\xC0\xAF\"",
                       "\"\xF4\x90\x80\x80\""};
  std::string error;
  for (const char* text : good) {
    if (!fuzz_support::IsJson(text, error))
      Finding("the JSON validator", "refuses " + std::string(text));
  }
  for (const char* text : bad) {
    if (fuzz_support::IsJson(text, error))
      Finding("the JSON validator", "takes " + std::string(text));
  }
}

const mrz::CodePage& CodePage437() {
  static const mrz::CodePage page = [] {
    std::string error;
    std::optional<mrz::CodePage> opened = mrz::CodePage::Open(437, error);
    if (!opened) Finding("code page 437", error);
    return *opened;
  }();
  return page;
}

// A 1x1 title picture, so that the cover and the page's picture are written too.
const mrz::TitlePicture& Picture() {
  static const mrz::TitlePicture picture = [] {
    mrz::TitlePicture made;
    made.Width = 1;
    made.Height = 1;
    const uint8_t pixel = 0;
    std::string error;
    if (!gfx::EncodeIndexedPng(1, 1, &pixel, 1, gfx::PngPalette{}, made.Png, error)) {
      Finding("the title picture", error);
    }
    return made;
  }();
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CheckValidator();
  xmlInitParser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MaxInput) return 0;
  const fs::path issueFile = Folder() / "ISSUE001.MRZ";
  const fs::path outputPath = Folder() / "out";
  {
    std::ofstream out(issueFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  mrz::ExportedIssue issue;
  try {
    issue = mrz::ReadForExport(issueFile, CodePage437());
  } catch (const mrz::InputError&) {
    return 0;
  }
  // Both ways of the picture: without one on even sizes, with one on odd.
  std::optional<mrz::TitlePicture> picture;
  if (size % 2 == 1) picture = Picture();

  std::vector<std::string> outputs;
  {
    platform::WriteFolder folder = mrz::OpenOutputFolder(outputPath);
    std::vector<std::string> text = mrz::WriteTextExport(issue, folder, false);
    CheckTextExport(text);
    std::vector<std::string> markdown = mrz::WriteTextExport(issue, folder, true);
    CheckTextExport(markdown);
    std::vector<std::string> html = mrz::WriteHtmlExport(issue, picture, folder);
    for (const std::string& path : html) CheckHtml(path, issue);
    std::vector<std::string> epub = mrz::WriteEpubExport(issue, picture, folder);
    for (const std::string& path : epub) CheckEpub(path, issue);
    for (const auto* part : {&text, &markdown, &html, &epub}) {
      outputs.insert(outputs.end(), part->begin(), part->end());
    }
  }
  CheckJson(mrz::OutcomeJson(OutcomeOf(issue, outputs), "extract"));
  // The next input's export starts from an empty folder, and the disk does not fill.
  std::error_code error;
  fs::remove_all(outputPath, error);
  return 0;
}
