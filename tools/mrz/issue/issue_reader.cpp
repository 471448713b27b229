/*
 * Turns the bytes of an issue file into an IssueReport, recording problems as findings instead of
 * throwing. ReadIssue makes one IssueParser and calls Parse, which reads the header, the tables
 * with the titles, the body, the article ranges and the menus in that order; the later steps use
 * fields of report_ that the earlier ones filled. Errors come only from the part up to the last
 * title and end the walk, leaving the report filled as far as it got. Once the body is unscrambled
 * the file counts as loadable, and what the remaining steps find is a warning.
 */
#include "tools/mrz/issue/issue_reader.h"

#include <algorithm>
#include <cstring>

#include "app/issue_file.h"
#include "app/magazine.h"
#include "app/menus.h"
#include "platform/byte_reader.h"
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/menu_loops.h"

namespace mrz {
namespace {

using Level = IssueFinding::Level;

// A record that ran this far without its closing entry is not a menu the reader could show;
// the walk stops there instead of following separators through the whole body.
constexpr size_t WalkLimit = 256;

std::string N(uint64_t value) { return std::to_string(value); }

std::string Count(uint64_t value, const std::string& thing) {
  return N(value) + " " + thing + (value == 1 ? "" : "s");
}

class IssueParser {
 public:
  explicit IssueParser(std::span<const uint8_t> file) : file_(file) {
    report_.FileSize = file.size();
  }

  // Moves report_ out on return, so a parser is good for one call.
  IssueReport Parse() {
    // This bound also serves the rest of the parser: BodyStart and BodyLength are narrowed to 32
    // bits later, and no offset inside a file that passes here can overflow them.
    if (file_.size() > 0xFFFFFFFF) {
      // DOS reports at most 4 GB less one byte; the loader would take a wrong body length.
      Add(Level::Error, FileOffset(0xFFFFFFFF),
          "the file is too large for an issue (4 GB or more)");
      return std::move(report_);
    }
    if (ReadHeader() && ReadTables()) {
      ReadBody();
      ReadArticles();
      ReadMenus();
    }
    return std::move(report_);
  }

 private:
  void Add(Level level, std::string where, std::string what) {
    report_.Findings.push_back(IssueFinding{level, std::move(where), std::move(what)});
  }

  static std::string FileOffset(uint64_t at) { return "file offset " + N(at); }

  std::string BodyPlace(uint32_t at) const {
    return "body offset " + N(at) + ", file offset " + N(uint64_t(report_.BodyStart) + at);
  }

  // The loader's exact reads: a file that ends inside one is read error 100.
  bool Has(uint64_t from, uint64_t count, const std::string& what) {
    // Callers ask for consecutive stretches, so from never lies past the end of the file and a
    // count of 0 passes; the range in the message therefore has at least one byte. With two menus
    // in a 30-byte file, 26 + 8 is 34, so the finding names file offset 30 and the range 26 to 33.
    if (from + count <= file_.size()) return true;
    report_.Truncated = true;
    Add(Level::Error, FileOffset(file_.size()),
        "the file ends inside " + what + " (offsets " + N(from) + " to " + N(from + count - 1) +
            "); the reader stops with I/O error 100");
    return false;
  }

  bool ReadHeader() {
    if (!Has(0, app::HeaderLength, "the header")) return false;
    std::copy_n(file_.begin(), 9, report_.Signature.begin());
    std::copy_n(file_.begin() + 9, 7, report_.Spare.begin());
    report_.Seed = platform::ReadU32LE(&file_[app::SeedOffset]);
    for (uint32_t i = 0; i < app::SignatureLength; ++i) {
      uint8_t letter = file_[i];
      // Lower case ASCII letters are folded to capitals, so "MarziPlex" passes; other bytes are
      // compared as they are.
      if (letter >= 'a' && letter <= 'z') letter = uint8_t(letter - 'a' + 'A');
      if (letter != uint8_t(app::IssueSignature[i])) {
        Add(Level::Error, FileOffset(i),
            "the signature reads \"" + Utf8FromCp437(report_.Signature.data(), 9) +
                "\", not MARZIPLEX (letter " + N(i + 1) + " differs); the reader refuses it");
        return false;
      }
    }
    report_.SignatureOk = true;
    if (!Has(app::HeaderLength, app::TablesOffset - app::HeaderLength,
             "the menu position and the counts")) {
      return false;
    }
    report_.MenuLeft = platform::ReadU16LE(&file_[20]);
    report_.MenuTop = platform::ReadU16LE(&file_[22]);
    report_.MenuCount = file_[24];
    report_.ArticleCount = file_[25];
    report_.HasHeader = true;
    // Collects the result of both capacity checks, so a file with too many menus and too many
    // articles gets a finding for each.
    bool fits = true;
    if (report_.MenuCount > app::MenuCapacity) {
      Add(Level::Error, FileOffset(24),
          N(report_.MenuCount) + " menus; the reader holds at most " + N(app::MenuCapacity) +
              " and refuses the file");
      fits = false;
    }
    if (report_.ArticleCount > app::ArticleCapacity) {
      Add(Level::Error, FileOffset(25),
          N(report_.ArticleCount) + " articles; the reader holds at most " +
              N(app::ArticleCapacity) + " and refuses the file");
      fits = false;
    }
    return fits;
  }

  bool ReadTables() {
    uint64_t at = app::TablesOffset;
    if (!Has(at, 4 * uint64_t(report_.MenuCount), "the menu offset table")) return false;
    for (int k = 0; k < report_.MenuCount; ++k, at += 4) {
      report_.MenuOffsets.push_back(platform::ReadU32LE(&file_[at]));
    }
    if (!Has(at, 4 * uint64_t(report_.ArticleCount), "the article offset table")) return false;
    for (int i = 0; i < report_.ArticleCount; ++i, at += 4) {
      report_.ArticleOffsets.push_back(platform::ReadU32LE(&file_[at]));
    }
    // Titles vary in length, so the body's start is known only after the last one. With 1 menu and
    // 2 articles the tables end at 26 + 4 + 8 = 38; titles of 5 and 0 characters then take 6 bytes
    // and 1, and the body starts at file offset 45.
    for (int i = 0; i < report_.ArticleCount; ++i) {
      std::string title = "the title of article " + N(i);
      if (!Has(at, 1, title + "'s length byte")) return false;
      uint8_t length = file_[at];
      if (length > app::TitleCapacity) {
        Add(Level::Error, FileOffset(at),
            title + " is " + N(length) +
                " characters long; the reader holds at most 80 "
                "and refuses the file");
        return false;
      }
      if (!Has(at + 1, length, title)) return false;
      IssueArticle article;
      article.Title.assign(file_.begin() + long(at + 1), file_.begin() + long(at + 1 + length));
      report_.Articles.push_back(std::move(article));
      at += 1u + length;
    }
    report_.HasTables = true;
    report_.BodyStart = uint32_t(at);
    return true;
  }

  void ReadBody() {
    report_.BodyLength = uint32_t(file_.size() - report_.BodyStart);
    report_.Body.assign(file_.begin() + report_.BodyStart, file_.end());
    // Done in place before the menus are read, because WalkMenu takes lengths, kinds and arguments
    // from the plain bytes.
    app::Unscramble(report_.Body, report_.Seed);
    report_.Loadable = true;
  }

  // An article's end is not stored: it is the next one's start, or the body's end for the last.
  // Offsets 100 and 250 in a body of 400 bytes give 100 to 250 and 250 to 400. Start and End keep
  // their values even when a warning is raised, so code that cuts out the text must check them
  // first.
  void ReadArticles() {
    const uint32_t length = report_.BodyLength;
    for (size_t i = 0; i < report_.Articles.size(); ++i) {
      IssueArticle& article = report_.Articles[i];
      article.Start = report_.ArticleOffsets[i];
      article.End = i + 1 < report_.Articles.size() ? report_.ArticleOffsets[i + 1] : length;
      std::string where = "article " + N(i);
      if (article.Start > length) {
        Add(Level::Warning, where,
            "starts at body offset " + N(article.Start) + ", past the end of the body (" +
                N(length) + " bytes)");
      } else if (article.End > length) {
        Add(Level::Warning, where,
            "ends at body offset " + N(article.End) + " (where article " + N(i + 1) +
                " starts), past the end of the body (" + N(length) + " bytes)");
      } else if (article.End < article.Start) {
        Add(Level::Warning, where,
            "ends at body offset " + N(article.End) + " (where article " + N(i + 1) +
                " starts), before it starts (" + N(article.Start) + ")");
      }
    }
  }

  // Decodes one menu record up to its closing entry, or hands back what it could read when that is
  // missing. A lone 0 byte is a separator; otherwise come the text length, the text, the kind and
  // the argument, so the bytes 4, "Quit", 255, 255 form a closing entry of 7 bytes.
  IssueMenu WalkMenu(int number) {
    const std::vector<uint8_t>& body = report_.Body;
    const std::string where = "menu " + N(number);
    IssueMenu menu;
    menu.Offset = report_.MenuOffsets[size_t(number)];
    if (menu.Offset >= body.size()) {
      Add(Level::Warning, where,
          "starts at body offset " + N(menu.Offset) + ", outside the body (" + N(body.size()) +
              " bytes)");
      return menu;
    }
    platform::ByteReader in(body, menu.Offset);
    while (menu.Entries.size() < WalkLimit) {
      IssueEntry entry;
      entry.BodyOffset = uint32_t(in.Position());
      uint8_t length = 0;
      if (!in.ReadByte(length)) {
        Add(Level::Warning, where,
            "reaches the end of the body without its closing entry (kind 255, argument 255)");
        return menu;
      }
      entry.Separator = length == 0;
      const uint8_t* text = nullptr;
      // The reads follow the order of the record, and the chain stops at the first one that does
      // not fit. The cut entry is not added to the menu, so Entries holds whole entries only.
      if (!entry.Separator &&
          (!in.Take(length, text) || !in.ReadByte(entry.Kind) || !in.ReadByte(entry.Argument))) {
        Add(Level::Warning,
            where + ", entry " + N(menu.Entries.size()) + " (" + BodyPlace(entry.BodyOffset) + ")",
            "runs past the end of the body, and the record has no closing entry");
        return menu;
      }
      if (!entry.Separator) entry.Text.assign(text, text + length);
      menu.Entries.push_back(std::move(entry));
      const IssueEntry& last = menu.Entries.back();
      // Kind and argument must both match: a kind 255 entry with another argument does not end the
      // record, and CheckEntry warns about it.
      if (!last.Separator && last.Kind == app::MenuKind::Close &&
          last.Argument == app::CloseArgument) {
        menu.Closed = true;
        return menu;
      }
    }
    Add(Level::Warning, where,
        "has no closing entry within its first " + N(WalkLimit) + " entries");
    return menu;
  }

  // The parameter last is true just for the closing entry of a closed record. The length check
  // does not return, so an entry can get one warning for its text and another for its kind or
  // argument.
  void CheckEntry(int menu, size_t index, const IssueEntry& entry, bool last) {
    if (entry.Separator) return;
    const std::string where =
        "menu " + N(menu) + ", entry " + N(index) + " (" + BodyPlace(entry.BodyOffset) + ")";
    if (entry.Text.size() > app::MaxEntryText) {
      Add(Level::Warning, where,
          "has a text of " + N(entry.Text.size()) + " characters; the reader's limit is 81");
    }
    switch (entry.Kind) {
      case app::MenuKind::Submenu:
        if (entry.Argument >= report_.MenuCount) {
          Add(Level::Warning, where,
              "opens menu " + N(entry.Argument) + ", which the issue does not have (" +
                  Count(report_.MenuCount, "menu") + ")");
        }
        break;
      case app::MenuKind::Article:
        if (entry.Argument >= report_.ArticleCount) {
          Add(Level::Warning, where,
              "opens article " + N(entry.Argument) + ", which the issue does not have (" +
                  Count(report_.ArticleCount, "article") + ")");
        }
        break;
      case app::MenuKind::Special:
        if (entry.Argument != app::SpecialArg::Credits &&
            entry.Argument != app::SpecialArg::About) {
          Add(Level::Warning, where, "kind 2 with argument " + N(entry.Argument) + " does nothing");
        }
        break;
      case app::MenuKind::Separator:
        Add(Level::Warning, where,
            "has kind 128, which marks separators: it can never be selected");
        break;
      case app::MenuKind::Close:
        if (!last) {
          Add(Level::Warning, where,
              "closes the menu (kind 255) but is not the closing entry: the entries after it "
              "cannot be selected");
        }
        break;
      default:
        Add(Level::Warning, where,
            "has kind " + N(entry.Kind) +
                ", which the reader answers with \"Tag not supported in this version\"");
    }
  }

  void ReadMenus() {
    // Returning early also keeps MarkReachable away from an empty list, as it starts at Menus[0].
    if (report_.MenuCount == 0) {
      Add(Level::Warning, "the header", "the issue has no menus; the reader opens menu 0 at once");
      return;
    }
    for (int k = 0; k < report_.MenuCount; ++k) {
      IssueMenu menu = WalkMenu(k);
      if (menu.Entries.size() > size_t(app::MaxMenuEntries)) {
        Add(Level::Warning, "menu " + N(k),
            "has " + N(menu.Entries.size()) + " entries; the reader shows at most " +
                N(app::MaxMenuEntries));
      }
      for (size_t e = 0; e < menu.Entries.size(); ++e) {
        CheckEntry(k, e, menu.Entries[e], menu.Closed && e + 1 == menu.Entries.size());
      }
      // Added even when nothing could be read, so that Menus[k] stays the menu of MenuOffsets[k].
      report_.Menus.push_back(std::move(menu));
    }
    MarkReachable();
    WarnOfLoops();
  }

  void WarnOfLoops() {
    std::vector<std::vector<size_t>> submenus(report_.Menus.size());
    for (size_t k = 0; k < report_.Menus.size(); ++k) {
      for (const IssueEntry& entry : report_.Menus[k].Entries) {
        if (!entry.Separator && entry.Kind == app::MenuKind::Submenu) {
          submenus[k].push_back(entry.Argument);
        }
      }
    }
    for (const MenuLoop& loop : FindMenuLoops(submenus)) {
      Add(Level::Warning, "menu " + N(loop.From), LoopText(loop));
    }
  }

  // Follows submenu entries from menu 0 with a stack of menus still to visit. A menu is marked
  // before it is pushed, so loops come to an end: if 0 opens 2 and 2 opens 0, both are visited
  // once, and a menu 1 that neither opens gets the warning.
  void MarkReachable() {
    std::vector<int> pending = {0};
    report_.Menus[0].Reachable = true;
    while (!pending.empty()) {
      const IssueMenu& menu = report_.Menus[size_t(pending.back())];
      pending.pop_back();
      for (const IssueEntry& entry : menu.Entries) {
        if (entry.Separator || entry.Kind != app::MenuKind::Submenu) continue;
        // Arguments beyond the last menu have had their warning in CheckEntry and must not be used
        // as an index.
        if (entry.Argument >= report_.Menus.size()) continue;
        IssueMenu& target = report_.Menus[entry.Argument];
        if (!target.Reachable) {
          target.Reachable = true;
          pending.push_back(entry.Argument);
        }
      }
    }
    for (size_t k = 0; k < report_.Menus.size(); ++k) {
      if (!report_.Menus[k].Reachable) {
        Add(Level::Warning, "menu " + N(k), "cannot be reached from menu 0");
      }
    }
  }

  std::span<const uint8_t> file_;
  IssueReport report_;
};

}  // namespace

bool IssueReport::HasErrors() const {
  return std::any_of(Findings.begin(), Findings.end(),
                     [](const IssueFinding& f) { return f.Severity == Level::Error; });
}

// The report holds copies of the body, titles and entry texts, so it stays valid after the file's
// bytes are gone.
IssueReport ReadIssue(std::span<const uint8_t> file) { return IssueParser(file).Parse(); }

}  // namespace mrz
