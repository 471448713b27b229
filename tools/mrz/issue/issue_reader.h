#pragma once
// Reading issue datafiles back, for `mrz info` and for tests: a parser of the file's bytes that
// never ends the program and never reads outside them. It takes the file as the reader's
// loader does and reports, with the place in the file, everything the loader would stop at
// (errors) and everything the menus and the article viewer would trip over (warnings).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mrz {

struct IssueFinding {
  enum class Level { Error, Warning };
  Level Severity = Level::Error;
  std::string Where;  // "file offset 26", "menu 2, entry 3 (body offset 71)", ...
  std::string What;
};

struct IssueEntry {
  uint32_t BodyOffset = 0;
  bool Separator = false;
  std::vector<uint8_t> Text;  // code page 437
  uint8_t Kind = 0;
  uint8_t Argument = 0;
};

struct IssueMenu {
  uint32_t Offset = 0;
  std::vector<IssueEntry> Entries;  // up to and including the closing entry, if it was found
  bool Closed = false;              // the record ends in its closing entry inside the body
  bool Reachable = false;           // a chain of submenu entries leads to it from menu 0
};

struct IssueArticle {
  uint32_t Start = 0;  // body offsets; End is the next article's start (or the body's end)
  uint32_t End = 0;
  std::vector<uint8_t> Title;
};

struct IssueReport {
  uint64_t FileSize = 0;
  // How far the file could be read as the loader reads it.
  bool HasHeader = false;  // the 26 header bytes
  bool SignatureOk = false;
  bool HasTables = false;  // offset tables and titles, within the capacities
  bool Truncated = false;  // it ends inside those: the reader stops with I/O error 100
  bool Loadable = false;   // the reader's LoadIssue would return true

  std::array<uint8_t, 9> Signature{};
  std::array<uint8_t, 7> Spare{};
  uint32_t Seed = 0;
  uint16_t MenuLeft = 0;
  uint16_t MenuTop = 0;
  uint8_t MenuCount = 0;
  uint8_t ArticleCount = 0;
  std::vector<uint32_t> MenuOffsets;
  std::vector<uint32_t> ArticleOffsets;  // as stored; the articles below carry their ends
  uint32_t BodyStart = 0;                // file offset of the first body byte
  uint32_t BodyLength = 0;
  std::vector<uint8_t> Body;  // unscrambled

  std::vector<IssueMenu> Menus;
  std::vector<IssueArticle> Articles;
  std::vector<IssueFinding> Findings;

  bool HasErrors() const;
};

IssueReport ReadIssue(std::span<const uint8_t> file);

}  // namespace mrz
