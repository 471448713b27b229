/*
 * Turns an issue's content into the bytes of a datafile. The content is checked against the limits
 * first, because later steps store counts and lengths in single bytes. Menus and articles are then
 * laid out as one body while their offsets are noted, and the header, offset tables and titles are
 * written ahead of it. The body is scrambled last, with the seed that the header stores in the
 * clear.
 */
#include "tools/mrz/issue_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/issue_file.h"
#include "app/magazine.h"
#include "tools/mrz/input_error.h"

namespace mrz {
namespace {

// Writes the lowest byte first and drops whatever lies above the given width: 0x1234 in 2 bytes
// becomes 34 12.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The counts, title lengths and text lengths the reader holds, or (for files made to try the
// reader out) the ones a byte can hold.
void CheckFits(const IssueContent& content, bool withinReaderLimits) {
  // Even the looser limit cannot pass 255, as each of these numbers is stored in one byte.
  const size_t menus = withinReaderLimits ? size_t(app::MenuCapacity) : 255;
  const size_t articles = withinReaderLimits ? size_t(app::ArticleCapacity) : 255;
  const size_t title = withinReaderLimits ? size_t(app::TitleCapacity) : 255;
  const size_t text = withinReaderLimits ? size_t(app::MaxEntryText) : 255;
  if (content.Menus.size() > menus) {
    throw InputError("an issue holds at most " + std::to_string(menus) + " menus");
  }
  if (content.Articles.size() > articles) {
    throw InputError("an issue holds at most " + std::to_string(articles) + " articles");
  }
  for (const ArticleItem& article : content.Articles) {
    if (article.Title.size() > title) {
      throw InputError("a title holds at most " + std::to_string(title) + " characters");
    }
  }
  for (const auto& menu : content.Menus) {
    for (const MenuItem& item : menu) {
      // A text of length 0 would be written as the byte that marks a separator, so empty texts are
      // refused for ordinary entries.
      if (!item.Separator && (item.Text.empty() || item.Text.size() > text)) {
        throw InputError("a menu entry's text holds 1 to " + std::to_string(text) + " characters");
      }
    }
  }
}

}  // namespace

// Each offset is the body's size just before its menu or article is added, so it counts from the
// start of the body, not of the file. A first menu with a separator and the entry "Hi" takes 1 +
// (1 + 2 + 2) = 6 bytes, which puts the next item at offset 6.
BodyLayout LayOutBody(const IssueContent& content) {
  BodyLayout layout;
  for (const auto& menu : content.Menus) {
    layout.MenuOffsets.push_back(uint32_t(layout.Bytes.size()));
    for (const MenuItem& item : menu) {
      if (item.Separator) {
        layout.Bytes.push_back(0);
        continue;
      }
      layout.Bytes.push_back(uint8_t(item.Text.size()));
      Append(layout.Bytes, item.Text);
      layout.Bytes.push_back(item.Kind);
      layout.Bytes.push_back(item.Argument);
    }
  }
  for (const ArticleItem& article : content.Articles) {
    layout.ArticleOffsets.push_back(uint32_t(layout.Bytes.size()));
    // No length is stored with the text; its start is known only from the offset table.
    Append(layout.Bytes, article.Text);
  }
  return layout;
}

std::vector<uint8_t> IssueFileBytes(const IssueContent& content, bool withinReaderLimits) {
  CheckFits(content, withinReaderLimits);
  BodyLayout body = LayOutBody(content);
  // The signature, then zeros for the seven bytes the reader does not interpret.
  std::vector<uint8_t> out(app::SeedOffset, 0);
  std::copy(app::IssueSignature.begin(), app::IssueSignature.end(), out.begin());
  PutLittle(out, content.Seed, 4);
  PutLittle(out, content.MenuLeft, 2);
  PutLittle(out, content.MenuTop, 2);
  PutLittle(out, uint32_t(content.Menus.size()), 1);
  PutLittle(out, uint32_t(content.Articles.size()), 1);
  for (uint32_t offset : body.MenuOffsets) PutLittle(out, offset, 4);
  for (uint32_t offset : body.ArticleOffsets) PutLittle(out, offset, 4);
  for (const ArticleItem& article : content.Articles) {
    out.push_back(uint8_t(article.Title.size()));
    Append(out, article.Title);
  }
  // Done in place once the layout is complete; the offsets already written hold only if the body
  // keeps its length.
  app::Scramble(body.Bytes, content.Seed);
  Append(out, body.Bytes);
  return out;
}

}  // namespace mrz
