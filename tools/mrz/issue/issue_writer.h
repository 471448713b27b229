#pragma once
// Writing issue datafiles: the content of an issue (menus, articles, header values) laid out
// as the reader's file, with the body scrambled from the seed.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mrz {

struct MenuItem {
  bool Separator = false;
  std::vector<uint8_t> Text;  // code page 437, 1 to 81 bytes for a text entry
  uint8_t Kind = 0;
  uint8_t Argument = 0;
};

struct ArticleItem {
  std::vector<uint8_t> Title;  // code page 437, at most 80 bytes
  std::vector<uint8_t> Text;   // the article's text as the reader shows it
};

// The plain body: the menu records in order, then the article texts in order (the last one
// runs to the end of the body, as the reader takes it), with where each starts.
struct BodyLayout {
  std::vector<uint8_t> Bytes;
  std::vector<uint32_t> MenuOffsets;
  std::vector<uint32_t> ArticleOffsets;
};
struct IssueContent {
  std::string Signature = "MARZIPLEX";  // the reader takes any mix of case
  std::array<uint8_t, 7> Spare{};       // the header bytes the reader does not interpret
  uint32_t Seed = 0;
  uint16_t MenuLeft = 0;
  uint16_t MenuTop = 0;
  std::vector<std::vector<MenuItem>> Menus;  // each record as written, closing entry included
  std::vector<ArticleItem> Articles;         // with RawBody, only their titles count
  // A body as it stands, for a file whose layout is not the one below; Menus is then empty.
  std::optional<BodyLayout> RawBody;
};

BodyLayout LayOutBody(const IssueContent& content);

// The whole file. Throws InputError for content the reader's tables cannot hold. Tests and
// the fuzzers' seeds may ask for files beyond the reader's limits (longer entry texts, more
// entries): withinReaderLimits false then checks only what the format can express at all.
std::vector<uint8_t> IssueFileBytes(const IssueContent& content, bool withinReaderLimits = true);

}  // namespace mrz
