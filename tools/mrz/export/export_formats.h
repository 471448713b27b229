#pragma once
// The forms an issue is extracted to. Each writer puts its files into an output folder that may
// hold an earlier export (files are replaced one by one, atomically; nothing else is removed)
// and returns the paths of the files it wrote. A write that fails throws InputError naming the
// file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_writer.h"
#include "tools/mrz/export/export_issue.h"

namespace mrz {

enum class ExtractFormat { Text, Markdown, Html, Epub };

// The magazine's title picture, as a PNG in its own palette.
struct TitlePicture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Png;
};

// text: FOLDER/NAME/index.txt and index.json, one NN-title.txt per article (paragraphs separated by
// blank lines, as `mrz pack` takes them) and issue.toml, a manifest that packs the issue again.
// markdown: the same with index.md and NN-title.md.
// The magazine's pictures, for the forms that can show them.
struct ExportPictures {
  std::optional<TitlePicture> Title;
  std::optional<TitlePicture> Credits;
};
// markdown with pictures: title.png and credits.png beside index.md, shown in it.
std::vector<std::string> WriteTextExport(const ExportedIssue& issue,
                                         const platform::WriteFolder& folder, bool markdown,
                                         const ExportPictures& pictures = {});
// FOLDER/NAME.html: one page with the tree, the articles, the title picture and the credits
// picture in it.
std::vector<std::string> WriteHtmlExport(const ExportedIssue& issue,
                                         const std::optional<TitlePicture>& picture,
                                         const platform::WriteFolder& folder,
                                         const std::optional<TitlePicture>& credits = {});
// FOLDER/NAME.epub: an EPUB 3 book, a chapter per article, the title picture as its cover, the
// credits picture as its last page.
std::vector<std::string> WriteEpubExport(const ExportedIssue& issue,
                                         const std::optional<TitlePicture>& picture,
                                         const platform::WriteFolder& folder,
                                         const std::optional<TitlePicture>& credits = {});

// index.json: the index as data (the header's values, the menus, their entries with kinds,
// targets and offsets, the articles with offsets and files named with extension, the problems).
std::string IndexJson(const ExportedIssue& issue, const std::string& extension);

// Escapes text for HTML and XHTML; what XML cannot hold (bytes that are not UTF-8, control
// codes) becomes U+FFFD.
std::string EscapeXml(const std::string& text);

// The pieces of the HTML pages every HTML export shares: the magazine's metadata as meta tags in
// Dublin Core's names, the byline under the title (the magazine, its publisher, the issue's date,
// the rights), and the article's paragraphs, empty ones kept so that blank-line runs stay.
std::string HtmlMetaTags(const IssueDescription& description);
std::string HtmlByline(const IssueDescription& description);
std::string HtmlParagraphs(const std::vector<std::string>& paragraphs);

}  // namespace mrz
