/*
 * Turns a TOML manifest into the issue content to be packed, and checks values as it reads them.
 * Read drives the work in a fixed order: the allowances, the header, number and position, then
 * either a raw body with its article titles, or the articles followed by the menus that refer to
 * them. The steps share their findings through the reader's fields (allowances, ids, menu links,
 * bytes read so far), so a step moved ahead of the one that fills its fields would judge by empty
 * ones. A failed check throws, Attempt keeps the fault and lets the next step run, and ThrowAny
 * stands before both returns, so content is handed back only when no fault was kept.
 */
#include "tools/mrz/issue/manifest.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <string_view>

#include "app/issue_file.h"
#include "app/magazine.h"
#include "tools/mrz/common/fault_list.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/toml_nesting.h"
#include "tools/mrz/common/toml_values.h"
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/menu_loops.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;

// A reference from a menu entry to a menu or an article, by number or by id.
struct Reference {
  const toml::node* Node = nullptr;
  std::string Context;
};

// Holds the state of one reading. The ids, the byte count and the faults add up as it goes and
// Read moves the result out at the end, so each manifest needs a reader of its own.
class ManifestReader : TomlValues {
 public:
  ManifestReader(const fs::path& manifest, const fs::path& output, bool allowOutside)
      : TomlValues(manifest), output_(output), allowOutside_(allowOutside) {}

  // A syntax error stops the reading at once; every other fault is kept and the reading goes
  // on past it, so that one run names them all.
  PackedManifest Read() {
    Parse();
    const std::string top = "the manifest";
    RequireKeys(root_,
                {"issue", "seed", "left", "top", "close_text", "article", "menu", "signature",
                 "spare", "allow", "body", "menu_offsets", "article_offsets"},
                top);
    // What is allowed decides what else is a fault: it is read first, and stops at a fault.
    ReadAllowed();
    Attempt([&] { ReadHeaderBytes(); });
    // Comes before the seed, whose default is worked out from the issue number.
    Attempt([&] { ReadIssueNumber(); });
    // With neither a seed nor an issue number the default is that of issue 0: the product in
    // DefaultSeed is then 0, which leaves 0x4D525A00.
    Attempt([&] {
      result_.Content.Seed = root_.contains("seed")
                                 ? uint32_t(Integer(root_, "seed", 0, 0xFFFFFFFF, top))
                                 : DefaultSeed(result_.Issue.value_or(0));
    });
    Attempt([&] {
      result_.Content.MenuLeft = uint16_t(RequiredInteger(root_, "left", 0, 0xFFFF, top));
    });
    Attempt(
        [&] { result_.Content.MenuTop = uint16_t(RequiredInteger(root_, "top", 0, 0xFFFF, top)); });
    Attempt([&] {
      if (root_.contains("close_text")) defaultCloseText_ = String(root_, "close_text", top);
    });
    // A raw body already holds its menus, so this branch leaves out ReadMenus and the checks on
    // reachability and loops.
    if (root_.contains("body")) {
      Attempt([&] { ReadRawBody(); });
      Attempt([&] { ReadArticles(); });
      faults_.ThrowAny();
      return std::move(result_);
    }
    // Articles go first because an entry's article reference is checked against the ids and the
    // number of articles read here.
    Attempt([&] { ReadArticles(); });
    // When there are no menus or too many, ReadMenus stops before it sets menuCount_. The count is
    // then still 0 and the reachability check, which starts by marking menu 0, must not run.
    Attempt([&] { ReadMenus(); });
    // A submenu entry that named no menu leaves its menu looking unreachable: not a fault.
    if (unresolved_ == 0 && menuCount_ > 0) CheckReachable();
    faults_.ThrowAny();
    // Loops are only notes for the author, so they are looked for once the manifest is known to
    // have no faults.
    NoteLoops();
    return std::move(result_);
  }

 private:
  // ---- messages ----

  std::string Place(const toml::node* at) const {
    // Gives "issue.toml:12:5" for a node with a known position and just "issue.toml" for a null
    // node or one without a position. Null does come in: the built-in close text has no node in
    // the manifest.
    std::string place = manifest_.string();
    if (at != nullptr && at->source().begin) {
      place += ":" + std::to_string(at->source().begin.line) + ":" +
               std::to_string(at->source().begin.column);
    }
    return place;
  }

  // Returns false when the part ended in a fault. Whatever the part had stored before it threw
  // stays stored, so a part that others depend on must set its fields before its first check.
  template <typename Part>
  bool Attempt(const Part& part) {
    return faults_.Attempt(part);
  }

  // Every message of a nested refusal kept with the manifest's place in front, the last one
  // thrown.
  [[noreturn]] void FailEach(const InputError& error, const std::string& place) {
    std::vector<std::string> messages = MessagesOf(error);
    // Of three messages the first two are kept here and the third is thrown for the enclosing
    // Attempt to keep, so they stay in order. Writing i + 1 on the left avoids size() - 1, which
    // would wrap round for an empty list; back() below still needs at least one message.
    for (size_t i = 0; i + 1 < messages.size(); ++i) faults_.Keep(place + messages[i]);
    throw InputError(place + messages.back());
  }

  // Every unknown key is a fault of its own.
  void RequireKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                   const std::string& context) {
    // Looks for unknown keys only; a known key that is absent is left to the code that reads it.
    // Each fault is kept here and not thrown on, so the caller goes on to read the keys it does
    // know.
    for (auto&& [key, value] : table) {
      if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
        // Copied into plain variables because a lambda cannot capture structured bindings before
        // C++20.
        const std::string name(key.str());
        const toml::node* at = &value;
        Attempt([&] { Fail(at, context, "unknown key \"" + name + "\""); });
      }
    }
  }

  // Numbers count from 0, as references in the manifest do: the third menu with the id main is
  // named as menu 2 ("main").
  static std::string Named(const std::string& what, size_t number, const std::string& id) {
    std::string text = what + " " + std::to_string(number);
    return id.empty() ? text : text + " (\"" + id + "\")";
  }

  // ---- values ----

  void Parse() {
    std::string text = ReadInputText(manifest_, ManifestSizeLimit, "a manifest");
    // Works on the raw text, so it has to come before the parser descends into the nested values.
    RefuseDeepNesting(text, manifest_);
    try {
      root_ = toml::parse(text, manifest_.string());
    } catch (const toml::parse_error& error) {
      // Gives the same file:line:column form as Place. Parse runs outside any Attempt, so this
      // error leaves Read at once: without a tree there is nothing further to check.
      throw InputError(manifest_.string() + ":" + std::to_string(error.source().begin.line) + ":" +
                       std::to_string(error.source().begin.column) + ": " +
                       std::string(error.description()));
    }
  }

  // A text mapped to code page 437, with its length checked; `at` is where it stands.
  std::vector<uint8_t> Cp437Text(const toml::node* at, const std::string& text,
                                 std::string_view key, const std::string& context, size_t min,
                                 size_t max) {
    std::vector<uint8_t> bytes;
    try {
      // The length is checked on the mapped bytes, not on the UTF-8 text. Code page 437 has one
      // byte per character, so an "é", two bytes in UTF-8, counts as one.
      bytes = Cp437Line(text, std::string(key), Allows("null-bytes"));
    } catch (const InputError& error) {
      FailEach(error, Place(at) + ": " + context + ": ");
    }
    // An entry text is known only by the limit its caller passes, so this test must come before
    // max is raised on the next line.
    const bool entryText = max == app::MaxEntryText;
    if (entryText && Allows("long-entries")) max = 255;
    if (bytes.size() < min || bytes.size() > max) {
      // The hint appears only where the allowance would help. With a limit of 81, a text of 100
      // gets it and one of 300 does not, as 255 is the most even with long-entries; once that is
      // allowed, max is 255 and the condition can no longer hold.
      bool longEntry = entryText && bytes.size() > max && bytes.size() <= 255;
      Fail(at, context,
           std::string(key) + " has " + std::to_string(bytes.size()) + " characters; it may have " +
               std::to_string(min) + " to " + std::to_string(max) +
               (longEntry ? AllowHint("long-entries") : ""));
    }
    return bytes;
  }

  std::vector<uint8_t> Text(const toml::table& table, std::string_view key,
                            const std::string& context, size_t min, size_t max) {
    return Cp437Text(table.get(key), String(table, key, context), key, context, min, max);
  }

  // An optional id, unique among its kind.
  std::string Id(const toml::table& table, std::map<std::string, size_t>& ids, size_t number,
                 const std::string& context) const {
    if (!table.contains("id")) return "";
    std::string id = String(table, "id", context);
    // An empty id is refused so that an empty string can stand for "no id" in Named and in the
    // callers.
    if (id.empty()) Fail(table.get("id"), context, "id must not be empty");
    // emplace leaves an existing id alone, so after a duplicate the id still leads to its first
    // holder.
    if (!ids.emplace(id, number).second) {
      Fail(table.get("id"), context, "id \"" + id + "\" is used twice");
    }
    return id;
  }

  size_t Resolve(const Reference& reference, const std::map<std::string, size_t>& ids, size_t count,
                 const std::string& kind) const {
    // Only a TOML integer counts as a number: 2 is a position, "2" is looked up as an id, and 2.0
    // ends at the last refusal. With three menus 0 to 2 are accepted, and 3 gives "menu 3 does not
    // exist (the issue has 3 menus)".
    if (std::optional<int64_t> number = reference.Node->value_exact<int64_t>()) {
      if (*number < 0 || uint64_t(*number) >= count) {
        Fail(reference.Node, reference.Context,
             kind + " " + std::to_string(*number) + " does not exist (the issue has " +
                 std::to_string(count) + " " + kind + (count == 1 ? "" : "s") + ")");
      }
      return size_t(*number);
    }
    if (const toml::value<std::string>* id = reference.Node->as_string()) {
      auto found = ids.find(id->get());
      if (found == ids.end()) {
        Fail(reference.Node, reference.Context, "no " + kind + " has the id \"" + id->get() + "\"");
      }
      return found->second;
    }
    Fail(reference.Node, reference.Context, kind + " must be a number or an id");
  }

  // ---- the parts of the manifest ----

  // What an issue may hold that a hand-written one should not: the author names each.
  void ReadAllowed() {
    static constexpr std::string_view Known[] = {"unreachable-menus", "long-entries", "long-menus",
                                                 "null-bytes"};
    const toml::node* node = root_.get("allow");
    if (node == nullptr) return;
    const toml::array* list = node->as_array();
    if (list == nullptr) Fail(node, "the manifest", "allow must be a list of strings");
    for (const toml::node& item : *list) {
      std::optional<std::string> value = item.value_exact<std::string>();
      if (!value || std::find(std::begin(Known), std::end(Known), *value) == std::end(Known)) {
        Fail(&item, "the manifest",
             "allow takes \"unreachable-menus\", \"long-entries\", \"long-menus\" and "
             "\"null-bytes\"");
      }
      allowed_.push_back(*value);
    }
    // Turns false as soon as long-entries is allowed, whether or not an entry is in fact too long.
    // The other allowances do not change it.
    result_.WithinReaderLimits = !Allows("long-entries");
  }

  bool Allows(std::string_view what) const {
    return std::find(allowed_.begin(), allowed_.end(), what) != allowed_.end();
  }

  static std::string AllowHint(const std::string& what) {
    return " (allow = [\"" + what + "\"] packs it anyway)";
  }

  // The signature's case and the seven bytes after it, which the reader does not look at.
  void ReadHeaderBytes() {
    IssueContent& content = result_.Content;
    if (root_.contains("signature")) {
      content.Signature = String(root_, "signature", "the manifest");
      // The comparison uses an upper-case copy, so the content keeps the signature in the author's
      // own mix of case.
      std::string upper = content.Signature;
      // The cast is needed because toupper is undefined for negative values, which a plain char
      // above 127 can have.
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (upper != app::IssueSignature) {
        Fail(root_.get("signature"), "the manifest",
             "signature must be MARZIPLEX, in any mix of case");
      }
    }
    const toml::node* node = root_.get("spare");
    if (node == nullptr) return;
    const toml::array* bytes = node->as_array();
    if (bytes == nullptr || bytes->size() != content.Spare.size()) {
      Fail(node, "the manifest", "spare must be a list of 7 bytes");
    }
    for (size_t i = 0; i < content.Spare.size(); ++i) {
      // The size check above guarantees that get(i) is not null here.
      std::optional<int64_t> value = bytes->get(i)->value_exact<int64_t>();
      if (!value || *value < 0 || *value > 255) {
        Fail(bytes->get(i), "the manifest", "spare must be a list of 7 bytes, 0 to 255 each");
      }
      content.Spare[i] = uint8_t(*value);
    }
  }

  void ReadIssueNumber() {
    std::optional<uint16_t> fromName = IssueNumberOfName(output_);
    if (root_.contains("issue")) {
      result_.Issue = uint16_t(Integer(root_, "issue", 1, 999, "the manifest"));
      // The manifest's number wins over the name: issue = 12 with the output ISSUE013.MRZ gives
      // issue 12 and a note. A name that gives no number brings no note.
      if (fromName && *fromName != *result_.Issue) {
        result_.Notes.push_back("the manifest is issue " + std::to_string(*result_.Issue) +
                                " but the output is named " + output_.filename().string());
      }
    } else {
      result_.Issue = fromName;
    }
  }

  void ReadArticles() {
    std::vector<const toml::table*> articles = Tables(root_, "article", "the manifest");
    if (articles.size() > size_t(app::ArticleCapacity)) {
      Fail(root_.get("article"), "the manifest",
           std::to_string(articles.size()) + " articles; an issue holds at most " +
               std::to_string(app::ArticleCapacity));
    }
    for (size_t i = 0; i < articles.size(); ++i) {
      const toml::table& table = *articles[i];
      std::string context = Named("article", i, "");
      std::string id;
      // A fault in the id itself is reported under the bare number; the context is then built
      // again with the id for the faults that follow.
      Attempt([&] { id = Id(table, articleIds_, i, context); });
      context = Named("article", i, id);
      ArticleItem article;
      RequireKeys(table,
                  raw_ ? std::initializer_list<std::string_view>{"id", "title"}
                       : std::initializer_list<std::string_view>{"id", "title", "file", "exact",
                                                                 "open_end"},
                  context);
      Attempt(
          [&] { article.Title = Text(table, "title", context, 0, size_t(app::TitleCapacity)); });
      // Title and text are attempted separately, so a bad title does not hide a fault in the text.
      // With a raw body the text is already in the body, and RequireKeys above treats file, exact
      // and open_end as unknown keys.
      if (!raw_) Attempt([&] { article.Text = ReadArticleSource(table, context); });
      // Added even after a fault, so that an article's place in the list stays its number. Leaving
      // it out would make good references to later articles look wrong.
      result_.Content.Articles.push_back(std::move(article));
    }
  }

  // A file the manifest names under key, read whole.
  InputRead ReadSource(const toml::table& table, std::string_view key, const std::string& context,
                       const char* what) {
    std::string file = String(table, key, context);
    // Joining an absolute path replaces the folder altogether, so with allowOutside_ such a name
    // is read just as it stands.
    fs::path path = manifest_.parent_path() / file;
    if (!allowOutside_) CheckInsideFolder(table.get(key), context, file, path);
    // All sources share one limit: after texts of 1000 and 500 bytes the next may take
    // IssueSizeLimit less 1500. The subtraction cannot wrap as long as a read gives no more than
    // it was allowed.
    InputRead read = TryReadInputFile(path, IssueSizeLimit - sourceBytes_, what);
    if (!read.Opened) {
      Fail(table.get(key), context, "cannot read " + path.string() + ": " + read.Problem);
    }
    if (!read.Problem.empty()) Fail(table.get(key), context, path.string() + ": " + read.Problem);
    sourceBytes_ += read.Bytes.size();
    return read;
  }

  // A body the pack's layout does not make (records that overlap or run into texts, texts out
  // of order, bytes nothing points to) is given as it stands, unscrambled, with its offsets;
  // the articles then give only their titles.
  void ReadRawBody() {
    // Set before anything here can throw, because ReadArticles runs even after a fault in the body
    // and must know that the articles give only titles.
    raw_ = true;
    result_.WithinReaderLimits = false;
    BodyLayout body;
    body.Bytes = ReadSource(root_, "body", "the manifest", "an issue body").Bytes;
    body.MenuOffsets = Offsets("menu_offsets", app::MenuCapacity);
    body.ArticleOffsets = Offsets("article_offsets", app::ArticleCapacity);
    if (root_.contains("menu")) Fail(root_.get("menu"), "the manifest", "body holds the menus");
    // Only counts the tables, since ReadArticles has not run yet. Three [[article]] tables need
    // exactly three offsets.
    size_t titles = Tables(root_, "article", "the manifest").size();
    if (titles != body.ArticleOffsets.size()) {
      Fail(root_.get("article_offsets"), "the manifest",
           "article_offsets needs one offset for each [[article]]");
    }
    result_.Content.RawBody = std::move(body);
  }

  std::vector<uint32_t> Offsets(std::string_view key, int capacity) const {
    const toml::node* node = root_.get(key);
    const toml::array* list = node != nullptr ? node->as_array() : nullptr;
    if (list == nullptr || list->size() > size_t(capacity)) {
      // A missing key has no node to point at, so the fault is placed at the root table. An empty
      // list passes.
      Fail(node != nullptr ? node : &root_, "the manifest",
           "body needs " + std::string(key) + ", a list of at most " + std::to_string(capacity) +
               " offsets");
    }
    std::vector<uint32_t> offsets;
    for (const toml::node& item : *list) {
      std::optional<int64_t> value = item.value_exact<int64_t>();
      if (!value || *value < 0 || *value > 0xFFFFFFFF) {
        Fail(&item, "the manifest", std::string(key) + " must be whole numbers from 0 to 2^32-1");
      }
      offsets.push_back(uint32_t(*value));
    }
    return offsets;
  }

  std::vector<uint8_t> ReadArticleSource(const toml::table& table, const std::string& context) {
    InputRead read = ReadSource(table, "file", context, "an article text");
    fs::path path = manifest_.parent_path() / String(table, "file", context);
    try {
      TextReading reading{IsTrue(table, "exact", context), IsTrue(table, "open_end", context),
                          Allows("null-bytes")};
      return ArticleTextFromUtf8(std::move(read.Bytes), path.string(), reading);
    } catch (const InputError& error) {
      // The manifest is named without line and column because the nested messages carry the place
      // within the source text.
      FailEach(error, manifest_.string() + ": " + context + ": ");
    }
  }

  // An issue is made of its folder's texts: a name that leads out of it (an absolute path,
  // "..", a link) is refused, so a manifest from elsewhere cannot pack the user's files.
  void CheckInsideFolder(const toml::node* at, const std::string& context, const std::string& file,
                         const fs::path& path) const {
    const std::string hint = " (give --allow-outside to pack it anyway)";
    fs::path relative(file);
    // On Windows a name such as C:notes.txt has a drive but is not absolute, so the root name is
    // tested as well.
    bool leaves = relative.is_absolute() || relative.has_root_name();
    // Normalising first folds the harmless uses of "..": texts/../a.txt becomes a.txt and passes,
    // while texts/../../a.txt becomes ../a.txt and is refused.
    for (const fs::path& part : relative.lexically_normal()) leaves = leaves || part == "..";
    if (leaves) Fail(at, context, "file \"" + file + "\" is outside the manifest's folder" + hint);
    std::error_code error;
    // canonical resolves links, so both paths are compared as they really are on disk. A manifest
    // named without a folder has an empty parent path, which canonical cannot resolve; "." stands
    // in for it.
    fs::path folder =
        fs::canonical(manifest_.parent_path().empty() ? "." : manifest_.parent_path(), error);
    fs::path real = fs::canonical(path, error);
    if (error) return;  // a missing file is reported when it is read
    auto [end, unused] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
    if (end != folder.end()) {
      Fail(at, context,
           "file \"" + file + "\" is a link to " + real.string() +
               ", outside the manifest's folder" + hint);
    }
  }

  void ReadMenus() {
    std::vector<const toml::table*> menus = Tables(root_, "menu", "the manifest");
    if (menus.empty()) {
      Fail(&root_, "the manifest", "needs at least one [[menu]]: the reader opens menu 0 first");
    }
    if (menus.size() > size_t(app::MenuCapacity)) {
      Fail(root_.get("menu"), "the manifest",
           std::to_string(menus.size()) + " menus; an issue holds at most " +
               std::to_string(app::MenuCapacity));
    }
    // Ids first, so that entries may name menus further down.
    std::vector<std::string> ids;
    for (size_t k = 0; k < menus.size(); ++k) {
      // The empty id is added before the attempt, so a menu whose id is at fault still has its
      // slot and ids[k] keeps belonging to menu k.
      ids.emplace_back();
      Attempt([&] { ids.back() = Id(*menus[k], menuIds_, k, Named("menu", k, "")); });
    }
    // Both must be in place before the first entry is read: Resolve checks menu numbers against
    // menuCount_, and ReadEntry adds to submenus_ by menu number.
    menuCount_ = menus.size();
    submenus_.resize(menus.size());
    for (size_t k = 0; k < menus.size(); ++k) {
      result_.Content.Menus.push_back(ReadMenu(*menus[k], k, Named("menu", k, ids[k])));
    }
  }

  std::vector<MenuItem> ReadMenu(const toml::table& table, size_t number,
                                 const std::string& context) {
    RequireKeys(table, {"id", "close_text", "entries"}, context);
    std::vector<const toml::table*> entries = Tables(table, "entries", context);
    std::vector<MenuItem> items;
    bool closed = false;
    for (size_t e = 0; e < entries.size(); ++e) {
      std::string entryContext = context + ", entry " + std::to_string(e);
      if (closed) {
        Fail(entries[e], entryContext,
             "comes after the closing entry (close = true), which "
             "must be the menu's last entry");
      }
      // ReadEntry sets closed through the reference when it reads a closing entry, and the next
      // round of the loop then refuses whatever follows.
      bool read =
          Attempt([&] { items.push_back(ReadEntry(*entries[e], number, entryContext, closed)); });
      // Counts submenu entries whose target was not recorded. One with only a bad text is not
      // among them, because ReadEntry keeps that fault itself and still records the link.
      if (!read && entries[e]->contains("submenu")) ++unresolved_;
    }
    if (!closed) items.push_back(ClosingEntry(table, context));
    // Checked after the closing entry is added, so five entries with none that closes count as
    // six.
    if (items.size() > size_t(app::MaxMenuEntries) && !Allows("long-menus")) {
      Fail(&table, context,
           "has " + std::to_string(items.size()) +
               " entries counting separators and the closing entry; the reader shows at most " +
               std::to_string(app::MaxMenuEntries) + AllowHint("long-menus"));
    }
    return items;
  }

  // The closing entry the writer adds: the menu's own close_text, else the manifest's.
  MenuItem ClosingEntry(const toml::table& menu, const std::string& context) {
    MenuItem close;
    if (menu.contains("close_text")) {
      close.Text = Text(menu, "close_text", context, 1, app::MaxEntryText);
    } else {
      // The shared text is checked here, for each menu that falls back on it, and not when it is
      // first read. The minimum of 1 refuses an empty one.
      close.Text = Cp437Text(root_.get("close_text"), defaultCloseText_, "close_text", context, 1,
                             app::MaxEntryText);
    }
    close.Kind = app::MenuKind::Close;
    close.Argument = app::CloseArgument;
    return close;
  }

  MenuItem ReadEntry(const toml::table& table, size_t menu, const std::string& context,
                     bool& closing) {
    RequireKeys(
        table,
        {"text", "submenu", "article", "credits", "about", "close", "separator", "kind", "arg"},
        context);
    const char* actions[] = {"submenu", "article",   "credits", "about",
                             "close",   "separator", "kind"};
    int actionCount = 0;
    // Counts the keys present, whatever their values: submenu together with close = false is two
    // actions and is refused.
    for (const char* action : actions) actionCount += table.contains(action) ? 1 : 0;
    if (actionCount != 1) {
      Fail(&table, context,
           "needs exactly one of submenu, article, credits, about, close, separator or kind");
    }
    if (table.contains("arg") && !table.contains("kind")) {
      Fail(table.get("arg"), context, "arg goes with kind only");
    }
    MenuItem item;
    if (IsTrue(table, "separator", context)) {
      if (table.contains("text")) Fail(table.get("text"), context, "a separator has no text");
      item.Separator = true;
      return item;
    }
    // Attempted on its own so that a bad text does not stop the action below from being read and
    // its submenu link from being recorded.
    Attempt([&] { item.Text = Text(table, "text", context, 1, app::MaxEntryText); });
    if (table.contains("submenu")) {
      size_t target = Resolve({table.get("submenu"), context}, menuIds_, menuCount_, "menu");
      item.Kind = app::MenuKind::Submenu;
      // The target is below MenuCapacity, so it fits the one-byte argument as long as that
      // capacity is no more than 256.
      item.Argument = uint8_t(target);
      submenus_[menu].push_back(target);
    } else if (table.contains("article")) {
      size_t target = Resolve({table.get("article"), context}, articleIds_,
                              result_.Content.Articles.size(), "article");
      item.Kind = app::MenuKind::Article;
      item.Argument = uint8_t(target);
    } else if (IsTrue(table, "credits", context)) {
      item.Kind = app::MenuKind::Special;
      item.Argument = app::SpecialArg::Credits;
    } else if (IsTrue(table, "about", context)) {
      item.Kind = app::MenuKind::Special;
      item.Argument = app::SpecialArg::About;
    } else if (IsTrue(table, "close", context)) {
      item.Kind = app::MenuKind::Close;
      item.Argument = app::CloseArgument;
      closing = true;
    } else {
      // Raw entries are written as they stand, for trying out the reader.
      item.Kind = uint8_t(Integer(table, "kind", 0, 255, context));
      item.Argument = table.contains("arg") ? uint8_t(Integer(table, "arg", 0, 255, context)) : 0;
      // A raw entry with the kind and argument of a closing entry counts as one, so no second is
      // added. Raw entries record no submenu link, so a menu that only they lead to is still
      // reported as unreachable.
      closing = item.Kind == app::MenuKind::Close && item.Argument == app::CloseArgument;
    }
    return item;
  }

  void CheckReachable() {
    if (Allows("unreachable-menus")) return;
    std::vector<bool> reached(menuCount_, false);
    std::vector<size_t> pending = {0};
    reached[0] = true;
    while (!pending.empty()) {
      size_t menu = pending.back();
      pending.pop_back();
      for (size_t target : submenus_[menu]) {
        if (!reached[target]) {
          // Marked before it is queued, so a menu is queued at most once and loops come to an end.
          // With links 0 to 1, 1 to 0 and 2 to 0, menus 0 and 1 are reached and menu 2 is
          // reported.
          reached[target] = true;
          pending.push_back(target);
        }
      }
    }
    const toml::array* menus = root_.get("menu")->as_array();
    for (size_t k = 0; k < menuCount_; ++k) {
      if (reached[k]) continue;
      std::string id;
      // The map leads from id to number, so the id is found by searching the values; a menu has
      // one at most.
      for (const auto& [name, number] : menuIds_) {
        if (number == k) id = name;
      }
      Attempt([&] {
        Fail(menus->get(k), Named("menu", k, id),
             "cannot be reached from menu 0 (no submenu entry leads to it)" +
                 AllowHint("unreachable-menus"));
      });
    }
  }

  void NoteLoops() {
    for (const MenuLoop& loop : FindMenuLoops(submenus_)) {
      result_.Notes.push_back("menu " + std::to_string(loop.From) + ": " + LoopText(loop));
    }
  }

  fs::path output_;
  bool allowOutside_ = false;
  // A raw body counts towards this as well, since it is read through ReadSource too.
  uint64_t sourceBytes_ = 0;  // of the article texts read so far
  toml::table root_;
  PackedManifest result_;
  std::string defaultCloseText_ = DefaultCloseText;
  std::vector<std::string> allowed_;
  bool raw_ = false;  // the manifest gives the body as it stands
  std::map<std::string, size_t> articleIds_;
  std::map<std::string, size_t> menuIds_;
  size_t menuCount_ = 0;
  size_t unresolved_ = 0;                      // submenu entries that could not be read
  // Indexed by menu number. A target may appear more than once, when several entries of a menu
  // lead to it.
  std::vector<std::vector<size_t>> submenus_;  // menus each menu's submenu entries lead to
  FaultList faults_;
};

}  // namespace

PackedManifest ReadManifest(const fs::path& manifest, const fs::path& output, bool allowOutside) {
  return ManifestReader(manifest, output, allowOutside).Read();
}

}  // namespace mrz
