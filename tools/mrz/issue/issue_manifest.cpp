/*
 * Turns a read issue into content that packs back to the same bytes, and writes that content as
 * TOML manifest text. The content takes one of two shapes: menus and articles taken apart, or,
 * when packing those does not give the file again, the body kept whole with its offset tables.
 * Either shape is handed out after a trial pack has matched the file byte for byte. ManifestText
 * then needs that content together with the report it came from, and a set RawBody decides which
 * kind of manifest it writes.
 */
#include "tools/mrz/issue/issue_manifest.h"

#include <toml++/toml.h>

#include <algorithm>
#include <sstream>

#include "app/issue_file.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/export/export_issue.h"
#include "tools/mrz/issue/article_text.h"

namespace mrz {
namespace {

using What = EntryTarget::What;

std::vector<MenuItem> MenuRecord(const IssueMenu& menu) {
  std::vector<MenuItem> items;
  for (const IssueEntry& entry : menu.Entries) {
    items.push_back(MenuItem{entry.Separator, entry.Text, entry.Kind, entry.Argument});
  }
  return items;
}

// An entry in the manifest's words where it has them, else raw, so that the pack writes the
// same record back.
toml::table ManifestEntry(const IssueEntry& entry, const IssueReport& report) {
  if (entry.Separator) return toml::table{{"separator", true}};
  toml::table item{{"text", Utf8FromCp437(entry.Text)}};
  switch (TargetOf(entry, report).Kind) {
    case What::Submenu:
      item.insert("submenu", int64_t(entry.Argument));
      return item;
    case What::Article:
      item.insert("article", int64_t(entry.Argument));
      return item;
    case What::Credits:
      item.insert("credits", true);
      return item;
    case What::About:
      item.insert("about", true);
      return item;
    // Whatever has no word of its own goes raw, entries with a missing target included: in an
    // issue of 5 menus, a submenu entry with argument 5 is a MissingMenu and is written as its
    // kind and arg 5.
    default:
      item.insert("kind", int64_t(entry.Kind));
      item.insert("arg", int64_t(entry.Argument));
      return item;
  }
}

// Byte 0 is shown in the manifest as U+2400, which reads back as byte 0 when null bytes are
// allowed; so one such byte is enough to call for "null-bytes".
bool HasNull(const std::vector<uint8_t>& bytes) {
  return std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end();
}

// The names of what the issue holds beyond a hand-written manifest's limits.
toml::array Allowed(const IssueContent& content, const IssueReport& report) {
  bool unreachable = false;
  bool longEntries = false;
  bool longMenus = false;
  bool nulls = false;
  for (size_t k = 0; k < content.Menus.size(); ++k) {
    // The same index serves both lists, so the content must hold the report's menus one for one,
    // as LaidOutContent builds them.
    unreachable = unreachable || !report.Menus[k].Reachable;
    longMenus = longMenus || content.Menus[k].size() > size_t(app::MaxMenuEntries);
    for (const MenuItem& item : content.Menus[k]) {
      longEntries = longEntries || item.Text.size() > app::MaxEntryText;
      nulls = nulls || HasNull(item.Text);
    }
  }
  for (const ArticleItem& article : content.Articles) {
    nulls = nulls || HasNull(article.Title) || HasNull(article.Text);
  }
  toml::array allowed;
  if (unreachable) allowed.push_back("unreachable-menus");
  if (longEntries) allowed.push_back("long-entries");
  if (longMenus) allowed.push_back("long-menus");
  if (nulls) allowed.push_back("null-bytes");
  return allowed;
}

// Signature and spare bytes get a key when they differ from the usual: app::IssueSignature, and
// spare bytes that are all 0. If one spare byte is set, the whole list is written, zeros too, so
// that each byte keeps its position.
void HeaderKeys(toml::table& manifest, const IssueContent& content) {
  if (content.Signature != app::IssueSignature) manifest.insert("signature", content.Signature);
  if (std::any_of(content.Spare.begin(), content.Spare.end(), [](uint8_t b) { return b != 0; })) {
    toml::array spare;
    for (uint8_t b : content.Spare) spare.push_back(int64_t(b));
    manifest.insert("spare", std::move(spare));
  }
}

toml::array OffsetList(const std::vector<uint32_t>& offsets) {
  toml::array list;
  // TOML integers are signed 64-bit, so every uint32_t offset fits unchanged.
  for (uint32_t offset : offsets) list.push_back(int64_t(offset));
  return list;
}

std::string Formatted(const toml::table& manifest) {
  std::ostringstream out;
  out << toml::toml_formatter{manifest} << "\n";
  return out.str();
}

// The body as it stands, in its own file beside the manifest.
std::string RawManifest(toml::table& manifest, const IssueContent& content) {
  manifest.insert("body", std::string(RawBodyFile));
  manifest.insert("menu_offsets", OffsetList(content.RawBody->MenuOffsets));
  manifest.insert("article_offsets", OffsetList(content.RawBody->ArticleOffsets));
  bool nulls = false;
  toml::array articles;
  for (const ArticleItem& article : content.Articles) {
    // The titles are the one place to look for byte 0 here: raw content leaves the article texts
    // empty, as they lie inside the body.
    nulls = nulls || HasNull(article.Title);
    articles.push_back(toml::table{{"title", Utf8FromCp437(article.Title)}});
  }
  if (nulls) manifest.insert("allow", toml::array{"null-bytes"});
  manifest.insert("article", std::move(articles));
  return Formatted(manifest);
}

// Packs the content and compares the result with the file, lengths included, since std::equal gets
// both ends. Content that the pack refuses with an InputError counts as not matching, which lets
// PackableContent go on to the raw form; other exceptions pass through.
bool PacksTo(const IssueContent& content, std::span<const uint8_t> file) {
  try {
    std::vector<uint8_t> again = IssueFileBytes(content, false);
    return std::equal(again.begin(), again.end(), file.begin(), file.end());
  } catch (const InputError&) {
    return false;
  }
}

// The header's fields as the file has them, with no menus or articles yet.
IssueContent HeaderContent(const IssueReport& report) {
  IssueContent content;
  content.Signature.assign(report.Signature.begin(), report.Signature.end());
  content.Spare = report.Spare;
  content.Seed = report.Seed;
  content.MenuLeft = report.MenuLeft;
  content.MenuTop = report.MenuTop;
  return content;
}

// The content in the pack's own layout, when the file has it: every menu record closed and
// the records, then the texts, back to back.
std::optional<IssueContent> LaidOutContent(const IssueReport& report,
                                           std::span<const uint8_t> file) {
  // If the number of menus read differs from the report's MenuCount, a manifest listing just those
  // read could not stand for the whole issue.
  if (report.Menus.empty() || report.Menus.size() != report.MenuCount) return std::nullopt;
  IssueContent content = HeaderContent(report);
  for (const IssueMenu& menu : report.Menus) {
    if (!menu.Closed) return std::nullopt;
    content.Menus.push_back(MenuRecord(menu));
  }
  for (const IssueArticle& article : report.Articles) {
    // These bounds must hold before the iterators below are formed. With a body of 100 bytes,
    // Start 40 and End 100 give a text of 60 bytes, End 101 is turned down, and Start equal to End
    // gives an empty text.
    if (article.Start > article.End || article.End > report.Body.size()) return std::nullopt;
    content.Articles.push_back(
        ArticleItem{article.Title, std::vector<uint8_t>(report.Body.begin() + long(article.Start),
                                                        report.Body.begin() + long(article.End))});
  }
  // The content says where everything lies only by its order: packed again, the file must
  // come out the same, or its layout is one the pack does not make.
  if (!PacksTo(content, file)) return std::nullopt;
  return content;
}

}  // namespace

// Prefers the content taken apart, which gives a manifest with separate menus and article files,
// and falls back on the raw body. The result is empty when the issue is not loadable or when
// neither form packs to the file.
std::optional<IssueContent> PackableContent(const IssueReport& report,
                                            std::span<const uint8_t> file) {
  if (!report.Loadable) return std::nullopt;
  if (std::optional<IssueContent> laidOut = LaidOutContent(report, file)) return laidOut;
  return RawContent(report, file);
}

std::optional<IssueContent> RawContent(const IssueReport& report, std::span<const uint8_t> file) {
  if (!report.Loadable) return std::nullopt;
  IssueContent content = HeaderContent(report);
  // The titles are kept beside the body, while the texts stay empty because the body already holds
  // their bytes.
  for (const IssueArticle& article : report.Articles)
    content.Articles.push_back({article.Title, {}});
  content.RawBody = BodyLayout{report.Body, report.MenuOffsets, report.ArticleOffsets};
  if (!PacksTo(content, file)) return std::nullopt;
  return content;
}

// Unless the content has a RawBody, articleFiles must name one file per article, in the same
// order, as it is indexed without a check; with a RawBody it is not used.
std::string ManifestText(const IssueContent& content, const IssueReport& report,
                         const std::vector<std::string>& articleFiles) {
  toml::table manifest;
  HeaderKeys(manifest, content);
  manifest.insert("left", int64_t(content.MenuLeft));
  manifest.insert("top", int64_t(content.MenuTop));
  manifest.insert("seed", int64_t(content.Seed));
  if (content.RawBody) return RawManifest(manifest, content);
  toml::array allowed = Allowed(content, report);
  if (!allowed.empty()) manifest.insert("allow", std::move(allowed));
  toml::array articles;
  for (size_t i = 0; i < content.Articles.size(); ++i) {
    const std::vector<uint8_t>& text = content.Articles[i].Text;
    toml::table article{{"title", Utf8FromCp437(content.Articles[i].Title)},
                        {"file", articleFiles[i]}};
    // The two keys are judged separately. A text of "A" and a paragraph end needs neither; "A"
    // with two paragraph ends needs exact; "A" with none needs both, since the plain reading would
    // add an end. An empty text needs neither.
    if (!PlainReadingKeeps(text)) article.insert("exact", true);
    if (!text.empty() && text.back() != app::ParagraphEnd) article.insert("open_end", true);
    articles.push_back(std::move(article));
  }
  manifest.insert("article", std::move(articles));
  toml::array menus;
  // The entries come from the report rather than the content, because ManifestEntry needs
  // IssueEntry records to find their targets. The order is the content's own, so submenu numbers
  // still point to the right menus.
  for (const IssueMenu& menu : report.Menus) {
    toml::array entries;
    for (const IssueEntry& entry : menu.Entries) entries.push_back(ManifestEntry(entry, report));
    menus.push_back(toml::table{{"entries", std::move(entries)}});
  }
  manifest.insert("menu", std::move(menus));
  return Formatted(manifest);
}

}  // namespace mrz
