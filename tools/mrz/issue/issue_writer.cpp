/*
 * Builds the bytes of an issue file from an IssueContent. IssueFileBytes first has CheckFits vet
 * the counts and lengths, because later steps narrow them to single bytes without looking again.
 * It then writes the header, zeroed offset tables and the titles, appends the body, fills in the
 * offsets and scrambles the body. The body is either RawBody's bytes or the one AppendBody makes
 * from the menus and article texts; LayOutBody returns that second kind unscrambled.
 */
#include "tools/mrz/issue/issue_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/issue_file.h"
#include "app/magazine.h"
#include "platform/byte_reader.h"
#include "tools/mrz/common/input_error.h"

namespace mrz {
namespace {

// Keeps the low bytes of the value, lowest first: 0x0140 in 2 bytes becomes 40 01.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  uint8_t field[4];
  platform::WriteU32LE(field, value);
  out.insert(out.end(), field, field + bytes);
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The counts, title lengths and text lengths the reader holds, or (for files made to try the
// reader out) the ones a byte can hold.
void CheckFits(const IssueContent& content, bool withinReaderLimits) {
  const size_t menus = withinReaderLimits ? size_t(app::MenuCapacity) : 255;
  const size_t menuCount =
      content.RawBody ? content.RawBody->MenuOffsets.size() : content.Menus.size();
  const size_t articles = withinReaderLimits ? size_t(app::ArticleCapacity) : 255;
  const size_t title = withinReaderLimits ? size_t(app::TitleCapacity) : 255;
  const size_t text = withinReaderLimits ? size_t(app::MaxEntryText) : 255;
  // The offset table is sized by Articles but filled from ArticleOffsets, so with unequal counts
  // the fill would miss slots or run into the titles.
  if (content.RawBody && content.RawBody->ArticleOffsets.size() != content.Articles.size()) {
    throw InputError("a body as it stands needs an offset for each article");
  }
  if (menuCount > menus) {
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
      // An empty text is refused in both modes: its length byte would be 0, which the reader takes
      // for a separator, and its kind and argument would then be read as the next entry.
      if (!item.Separator && (item.Text.empty() || item.Text.size() > text)) {
        throw InputError("a menu entry's text holds 1 to " + std::to_string(text) + " characters");
      }
    }
  }
}

// The body's size, so that the file's buffer is reserved once.
size_t BodySize(const IssueContent& content) {
  size_t size = 0;
  for (const auto& menu : content.Menus) {
    // Must match AppendBody: a separator takes 1 byte, another entry its text plus length, kind
    // and argument, so "Quit" takes 7.
    for (const MenuItem& item : menu) size += item.Separator ? 1 : item.Text.size() + 3;
  }
  for (const ArticleItem& article : content.Articles) size += article.Text.size();
  return size;
}

// Appends the body to out; the offsets count from the body's first byte.
void AppendBody(const IssueContent& content, std::vector<uint8_t>& out,
                std::vector<uint32_t>& menuOffsets, std::vector<uint32_t>& articleOffsets) {
  const size_t bodyStart = out.size();
  for (const auto& menu : content.Menus) {
    // If the first menu is one separator and "Quit", it takes 1 + 7 bytes, so the first two
    // offsets are 0 and 8.
    menuOffsets.push_back(uint32_t(out.size() - bodyStart));
    for (const MenuItem& item : menu) {
      if (item.Separator) {
        out.push_back(0);
        continue;
      }
      out.push_back(uint8_t(item.Text.size()));
      Append(out, item.Text);
      out.push_back(item.Kind);
      out.push_back(item.Argument);
    }
  }
  for (const ArticleItem& article : content.Articles) {
    // Nothing in the body marks an article's length or end; the reader takes the next offset for
    // it, so the texts must follow one another without gaps.
    articleOffsets.push_back(uint32_t(out.size() - bodyStart));
    Append(out, article.Text);
  }
}

}  // namespace

BodyLayout LayOutBody(const IssueContent& content) {
  BodyLayout layout;
  layout.Bytes.reserve(BodySize(content));
  AppendBody(content, layout.Bytes, layout.MenuOffsets, layout.ArticleOffsets);
  return layout;
}

// The body is laid out and scrambled in the file's own buffer; its offsets, which the header
// holds in front of the titles, are filled in once it is.
std::vector<uint8_t> IssueFileBytes(const IssueContent& content, bool withinReaderLimits) {
  CheckFits(content, withinReaderLimits);
  // The signature, then the seven bytes the reader does not interpret.
  std::vector<uint8_t> out(app::SeedOffset, 0);
  // A shorter signature leaves zero bytes behind it, and a longer one is cut.
  std::copy_n(content.Signature.begin(),
              std::min(content.Signature.size(), size_t(app::SignatureLength)), out.begin());
  std::copy(content.Spare.begin(), content.Spare.end(), out.begin() + app::SignatureLength);
  PutLittle(out, content.Seed, 4);
  PutLittle(out, content.MenuLeft, 2);
  PutLittle(out, content.MenuTop, 2);
  const BodyLayout* raw = content.RawBody ? &*content.RawBody : nullptr;
  const size_t menuCount = raw ? raw->MenuOffsets.size() : content.Menus.size();
  PutLittle(out, uint32_t(menuCount), 1);
  PutLittle(out, uint32_t(content.Articles.size()), 1);
  const size_t offsetTable = out.size();
  out.resize(offsetTable + 4 * (menuCount + content.Articles.size()));
  for (const ArticleItem& article : content.Articles) {
    out.push_back(uint8_t(article.Title.size()));
    Append(out, article.Title);
  }
  const size_t bodyStart = out.size();
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> articleOffsets;
  if (raw != nullptr) {
    Append(out, raw->Bytes);
    offsets = raw->MenuOffsets;
    articleOffsets = raw->ArticleOffsets;
  } else {
    out.reserve(bodyStart + BodySize(content));
    AppendBody(content, out, offsets, articleOffsets);
  }
  // Menu offsets come first, then article offsets, as the reader expects. With 2 menus, article 0
  // has i = 2 and lands 8 bytes into the table.
  offsets.insert(offsets.end(), articleOffsets.begin(), articleOffsets.end());
  for (size_t i = 0; i < offsets.size(); ++i) {
    platform::WriteU32LE(&out[offsetTable + 4 * i], offsets[i]);
  }
  // Covers only the body, as the reader needs the seed, the tables and the titles in plain form.
  app::Scramble(std::span<uint8_t>(out).subspan(bodyStart), content.Seed);
  return out;
}

}  // namespace mrz
