// Extracting an issue to text and packing its manifest again gives the very same file, for
// every issue the reader loads: hand-made ones with everything a manifest must say, the demo,
// and the fuzzers' corpora. A hand-written manifest asking for the same is refused with the
// key that would allow it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>

#include "support/test_machine.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/export/export_formats.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Three steps up from tests/tools/mrz_round_trip_test.cpp is the root of the source tree. The path
// is fixed at compile time, so the corpora and the fixture must still be there when the test runs.
const fs::path Sources = fs::path(__FILE__).parent_path().parent_path().parent_path();

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opened on the first call and shared by every later round trip.
const mrz::CodePage& Cp437() {
  static const mrz::CodePage page = [] {
    std::string error;
    return *mrz::CodePage::Open(437, error);
  }();
  return page;
}

// PrintTo indexes its names by these values, so both lists must keep the same order.
enum class Trip { NotLoaded, Same, Different, NoManifest, Refused };
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Trip;
// without it a failed comparison would not show the outcome in words.
void PrintTo(Trip trip, std::ostream* os) {
  static const char* const names[] = {"not loaded", "the same bytes", "different bytes",
                                      "no manifest written", "refused by pack"};
  *os << names[static_cast<size_t>(trip)];
}

// Extracts the issue's text into a fresh folder and packs its manifest again.
int rawBodies = 0;  // of the issues that round-tripped, those given with their body as it stands

// The outcome is the first step that fails, or the comparison of all bytes at the end. why is set
// only for Refused. Just InputError counts as a refusal; any other exception leaves the function
// and fails the test.
Trip RoundTrip(const std::vector<uint8_t>& file, std::string& why) {
  TempDir dir;
  dir.WriteFile("ISSUE001.MRZ", file);
  mrz::ExportedIssue issue = mrz::ReadForExport(dir.Path() / "ISSUE001.MRZ", Cp437());
  if (!issue.Loaded) return Trip::NotLoaded;
  mrz::WriteTextExport(issue, mrz::OpenOutputFolder(dir.Path() / "out"), false);
  fs::path manifest = dir.Path() / "out" / "ISSUE001" / "issue.toml";
  if (!fs::exists(manifest)) return Trip::NoManifest;
  // Counted before the pack runs, so an issue that is then refused or comes back different is in
  // the number too.
  rawBodies += fs::exists(manifest.parent_path() / "body.bin") ? 1 : 0;
  try {
    mrz::PackedManifest packed = mrz::ReadManifest(manifest, dir.Path() / "ISSUE001.MRZ");
    return mrz::IssueFileBytes(packed.Content, packed.WithinReaderLimits) == file ? Trip::Same
                                                                                  : Trip::Different;
  } catch (const mrz::InputError& error) {
    why = error.what();
    return Trip::Refused;
  }
}

// Stops at the first byte 0, so texts that hold one are given as byte lists instead.
std::vector<uint8_t> Text(const char* text) {
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

// The leading false marks an entry with a text; a separator is a MenuItem with true there and
// nothing else set.
mrz::MenuItem Entry(std::vector<uint8_t> text, uint8_t kind, uint8_t argument) {
  return mrz::MenuItem{false, std::move(text), kind, argument};
}

// One menu, one article, and whatever the case changes.
mrz::IssueContent Issue(const char* article) {
  mrz::IssueContent content;
  content.Seed = 0x12345678;
  content.MenuLeft = 40;
  content.MenuTop = 150;
  // Kind 1 opens the article its argument numbers, here article 0; 255, 255 is the closing entry.
  content.Menus.push_back({Entry(Text("Read"), 1, 0), Entry(Text("Back"), 255, 255)});
  content.Articles.push_back({Text("Title"), Text(article)});
  return content;
}

TEST(RoundTrip, EverythingAnIssueHoldsComesBackByteForByte) {
  struct Case {
    const char* what;
    mrz::IssueContent content;
  };
  std::vector<Case> cases = {
      {"plain paragraphs", Issue("One.\r  Two, indented.\r")},
      {"a run of paragraph ends", Issue("One.\r\r\rTwo.\r")},
      {"blanks before a paragraph end", Issue("One.   \rTwo.\r")},
      {"a paragraph of blanks", Issue("One.\r   \rTwo.\r")},
      {"a text without its last paragraph end", Issue("One.\rTwo.")},
      {"a text that starts with a paragraph end", Issue("\rOne.\r")},
      {"byte 0 and control codes", Issue(std::string("A\0B\x01\x0A\x1F\x7F\xFF.\r", 10).c_str())},
      {"an empty text", Issue("")},
  };
  cases.back().content.Articles[0].Text = {'A', 0, 'B', 1, 10, 31, 127, 255, '.', 13};
  cases.push_back({"an empty text", Issue("")});
  {
    mrz::IssueContent c = Issue("A\r");
    // Kind 0 is the one whose argument numbers a menu, and menu 0 has no such entry, so nothing
    // leads to this second menu.
    c.Menus.push_back({Entry(Text("Lost"), 1, 0), Entry(Text("Back"), 255, 255)});
    cases.push_back({"a menu no entry leads to", c});
  }
  {
    mrz::IssueContent c = Issue("A\r");
    c.Menus[0].insert(c.Menus[0].begin(), Entry(std::vector<uint8_t>(84, 'x'), 2, 1));
    // Inserted in front as well, so the separator comes first and the long entry second.
    c.Menus[0].insert(c.Menus[0].begin(), mrz::MenuItem{true, {}, 0, 0});
    cases.push_back({"an entry of 84 characters and a separator", c});
  }
  {
    mrz::IssueContent c = Issue("A\r");
    // These 20 and the one inserted next make 21 entries ahead of Read and Back.
    c.Menus[0].insert(c.Menus[0].begin(), 20, Entry(Text("More"), 2, 1));
    c.Menus[0].insert(c.Menus[0].begin(), Entry({'N', 0, 'l'}, 7, 3));
    c.Articles[0].Title = {'T', 0};
    cases.push_back({"21 entries, an unknown kind and byte 0 in texts", c});
  }
  {
    mrz::IssueContent c = Issue("A\r");
    // All seven spare bytes are set, with zeros between other values, so that dropping or trimming
    // zeros would show.
    c.Spare = {1, 2, 3, 0, 0, 0, 255};
    c.Signature = "MarzipleX";
    c.Seed = 0;
    cases.push_back({"the spare header bytes, the signature's case, seed 0", c});
  }
  for (const Case& c : cases) {
    std::string why;
    // The false lets the writer put out contents past the reader's limits, which several cases
    // need. Same is demanded outright: a case that does not load fails here, unlike in the corpus
    // tests below.
    EXPECT_EQ(RoundTrip(mrz::IssueFileBytes(c.content, false), why), Trip::Same)
        << c.what << ": " << why;
  }
}

// A hand-written manifest asking for what a reader's issue should not hold is refused, naming
// the key that allows it; given the key, the pack takes it.
TEST(RoundTrip, PackNamesTheKeyThatAllowsWhatItRefuses) {
  // LONG and MANY in a manifest are replaced below by an overlong text and a long list of entries.
  // U+2400, the symbol for null, is how a text file writes byte 0.
  struct Case {
    const char* manifest;
    const char* text;
    const char* key;
  };
  const std::string longText(84, 'x');
  const Case cases[] = {
      {"[[menu]]\n[[menu]]\n", "A\n", "unreachable-menus"},
      {"[[menu]]\nentries = [{ text = \"LONG\", about = true }]\n", "A\n", "long-entries"},
      {"[[menu]]\nentries = [{ text = \"N\u2400\", about = true }]\n", "A\n", "null-bytes"},
      {"[[menu]]\n", "A\u2400B\n", "null-bytes"},
      {"[[menu]]\nentries = [MANY]\n", "A\n", "long-menus"},
  };
  std::string many;
  // The comma after the last item is valid in a TOML array.
  for (int i = 0; i < 19; ++i) many += "{ separator = true },";
  for (const Case& c : cases) {
    std::string body = c.manifest;
    if (size_t at = body.find("LONG"); at != std::string::npos) body.replace(at, 4, longText);
    if (size_t at = body.find("MANY"); at != std::string::npos) body.replace(at, 4, many);
    TempDir dir;
    dir.WriteFile("a.txt", std::string(c.text));
    // left and top come before the first table header, since TOML would otherwise count them as
    // keys of that table.
    std::string head = "left = 1\ntop = 2\n[[article]]\ntitle = \"T\"\nfile = \"a.txt\"\n";
    dir.WriteFile("issue.toml", head + body);
    try {
      mrz::ReadManifest(dir.Path() / "issue.toml", "ISSUE001.MRZ");
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.key << ": packed without the key";
    } catch (const mrz::InputError& error) {
      // The message must hold the whole line to add, not just the key's name; the same text is
      // then put into the manifest below.
      EXPECT_NE(std::string(error.what()).find("allow = [\"" + std::string(c.key) + "\"]"),
                std::string::npos)
          << error.what();
    }
    // Goes at the very top for the same reason as left and top: after [[article]] it would belong
    // to the article.
    dir.WriteFile("issue.toml", "allow = [\"" + std::string(c.key) + "\"]\n" + head + body);
    EXPECT_NO_THROW(mrz::ReadManifest(dir.Path() / "issue.toml", "ISSUE001.MRZ")) << c.key;
  }
}

// What loads, round-trips: the demo, the fuzzers' issue corpora and the fixtures.
TEST(RoundTrip, HoldsOverTheCorpus) {
  std::vector<fs::path> files;
  for (const char* corpus : {"fuzz_issue_loader", "fuzz_issue_info", "fuzz_reader"}) {
    // A missing folder throws here, so a lost corpus fails the test instead of shrinking it.
    for (const auto& item : fs::directory_iterator(Sources / "fuzz" / "seeds" / corpus)) {
      files.push_back(item.path());
    }
  }
  files.push_back(Sources / "tests" / "fixtures" / "mrz_pack" / "ISSUE009.MRZ");
  for (const auto& item : fs::directory_iterator(testing_support::BuildDir() / "demo")) {
    // The demo folder also holds files that are no issues, such as the font.
    if (item.path().extension() == ".MRZ") files.push_back(item.path());
  }
  int loaded = 0;
  int same = 0;
  // The counter is shared by all tests in this file, so each one that prints it starts it again.
  rawBodies = 0;
  for (const fs::path& file : files) {
    std::string why;
    Trip trip = RoundTrip(Bytes(file), why);
    // Corpus files may be broken on purpose, so one that does not load is passed over.
    if (trip == Trip::NotLoaded) continue;
    ++loaded;
    same += trip == Trip::Same ? 1 : 0;
    EXPECT_EQ(trip, Trip::Same) << file << ": " << why;
  }
  std::printf("round trip: %zu files, %d load, %d come back byte for byte (%d as bodies)\n",
              files.size(), loaded, same, rawBodies);
  // Without this the test would pass even if the reader loaded nothing at all.
  EXPECT_GT(loaded, 10);
}

// Issues written byte by byte from the layout alone, with a scrambler of their own: the pack's
// layout and others (records that share bytes, texts out of order, bytes nothing points to),
// texts with every byte, records without their closing entry.
class IndependentWriter {
 public:
  // std::mt19937 is fully specified by the standard, while the library's distributions are not, so
  // all draws go through plain remainders of its output.
  explicit IndependentWriter(uint32_t seed) : random_(seed) {}

  // The file is a header of 26 bytes (signature 9, spare 7, seed 4, two 16-bit numbers, two
  // counts), one 4-byte offset for each menu and then each article, the titles, and the scrambled
  // body. The body is built first because the offsets, counted from its start, stand before it.
  std::vector<uint8_t> Issue() {
    std::vector<uint8_t> file;
    // Adding 32 turns an ASCII capital into its small letter: M, 77, becomes m, 109.
    for (char c : std::string("MARZIPLEX")) file.push_back(uint8_t(Chance(50) ? c : c + 32));
    for (int i = 0; i < 7; ++i) file.push_back(Chance(70) ? 0 : Byte());
    uint32_t seed = uint32_t(random_());
    Little(file, seed, 4);
    Little(file, Below(65536), 2);
    Little(file, Below(65536), 2);
    // At least one menu, so offsets is never empty and front() and back() below are valid.
    const uint32_t menus = 1 + Below(4);
    const uint32_t articles = Below(6);
    file.push_back(uint8_t(menus));
    file.push_back(uint8_t(articles));
    std::vector<uint8_t> body;
    std::vector<uint32_t> offsets;
    for (uint32_t k = 0; k < menus; ++k) offsets.push_back(Record(body, menus, articles));
    for (uint32_t a = 0; a < articles; ++a) offsets.push_back(Article(body));
    if (Chance(20)) body.insert(body.end(), 1 + Below(8), Byte());  // bytes nothing points to
    // With articles present, the first menu now points at an article's text and the last article
    // at a menu record. With a single offset the swap changes nothing.
    if (Chance(25)) std::swap(offsets.front(), offsets.back());
    // Two records now share their bytes: the first two menus, or the only menu and the first
    // article.
    if (Chance(15) && offsets.size() > 1) offsets[1] = offsets[0];
    for (uint32_t offset : offsets) Little(file, offset, 4);
    for (uint32_t a = 0; a < articles; ++a) {
      // At most 29 bytes as a rule and 80 otherwise, so the length fits its one byte.
      std::vector<uint8_t> title = Bytes(Below(Chance(90) ? 30 : 81), false);
      file.push_back(uint8_t(title.size()));
      file.insert(file.end(), title.begin(), title.end());
    }
    // Body byte j is stored as the plain byte plus the generator's value after j + 1 steps.
    uint32_t state = seed;
    for (uint8_t plain : body) {
      // The state wraps at 32 bits, and the 64-bit product then scales it to 0 to 254. From seed 0
      // the first state is 1, which adds 0; the second is 134775814, which adds 8.
      state = state * 134775813u + 1u;
      file.push_back(uint8_t(plain + uint8_t((uint64_t(state) * 255u) >> 32)));
    }
    return file;
  }

 private:
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  // n must not be 0; the result runs from 0 to n - 1.
  uint32_t Below(uint32_t n) { return uint32_t(random_() % n); }
  uint8_t Byte() { return uint8_t(random_()); }
  // Lowest byte first: 0x12345678 in four bytes is 78 56 34 12.
  static void Little(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
  }
  // Without anyByte the values run from 1 to 255, leaving out byte 0.
  std::vector<uint8_t> Bytes(size_t count, bool anyByte) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) bytes.push_back(anyByte ? Byte() : uint8_t(1 + Below(255)));
    return bytes;
  }

  // Appends one menu and returns where it starts, for the offset table. An entry is a length byte,
  // the text, a kind and an argument.
  uint32_t Record(std::vector<uint8_t>& body, uint32_t menus, uint32_t articles) {
    const uint32_t start = uint32_t(body.size());
    const uint8_t kinds[] = {0, 1, 2, 128, 7};
    for (uint32_t e = Below(5); e > 0; --e) {
      if (Chance(15)) {
        // A length of 0 stands alone as a separator, which is why the texts below have at least
        // one byte.
        body.push_back(0);
        continue;
      }
      std::vector<uint8_t> text = Bytes(1 + Below(Chance(90) ? 20 : 90), false);
      body.push_back(uint8_t(text.size()));
      body.insert(body.end(), text.begin(), text.end());
      uint8_t kind = kinds[Below(5)];
      body.push_back(kind);
      // The + 1 lets the argument be one past the last menu or article, so some entries point at
      // nothing.
      body.push_back(uint8_t(Below(kind == 0 ? menus + 1 : kind == 1 ? articles + 1 : 3)));
    }
    // The other 8 in 100 have no closing entry, so nothing marks where the record ends and the
    // next bytes begin.
    if (Chance(92)) {
      std::vector<uint8_t> close = {4, 'B', 'a', 'c', 'k', 255, 255};
      body.insert(body.end(), close.begin(), close.end());
    }
    return start;
  }

  // Words, blanks, runs of paragraph ends, byte 0 and any other byte.
  uint32_t Article(std::vector<uint8_t>& body) {
    // Only the start is recorded: no length and no end mark is written for an article's text. With
    // no pieces drawn the text is empty.
    const uint32_t start = uint32_t(body.size());
    for (uint32_t piece = Below(12); piece > 0; --piece) {
      switch (Below(6)) {
        case 0:
          body.insert(body.end(), 1 + Below(3), uint8_t(13));
          break;
        case 1:
          body.insert(body.end(), 1 + Below(5), uint8_t(' '));
          break;
        case 2: {
          std::vector<uint8_t> any = Bytes(1 + Below(4), true);
          body.insert(body.end(), any.begin(), any.end());
          break;
        }
        // Three of the six draws land here, so about half the pieces are ordinary words.
        default:
          for (char c : std::string("Some words")) body.push_back(uint8_t(c));
      }
    }
    return start;
  }

  std::mt19937 random_;
};

TEST(RoundTrip, HoldsForIssuesWrittenFromTheLayoutAlone) {
  // One writer serves the whole loop, so issue i depends on all the draws before it and comes out
  // the same only after the earlier ones are made.
  IndependentWriter writer(20260425);
  int loaded = 0;
  int same = 0;
  rawBodies = 0;
  const int count = 150;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> file = writer.Issue();
    std::string why;
    Trip trip = RoundTrip(file, why);
    if (trip == Trip::NotLoaded) continue;
    ++loaded;
    same += trip == Trip::Same ? 1 : 0;
    EXPECT_EQ(trip, Trip::Same) << "issue " << i << ": " << why;
  }
  std::printf(
      "round trip: %d independently written issues, %d load, %d come back byte for byte (%d as "
      "bodies)\n",
      count, loaded, same, rawBodies);
  // Random offsets and arguments may make an issue unloadable, but more than 75 of the 150 must
  // load for the comparison to mean something.
  EXPECT_GT(loaded, count / 2);
}

}  // namespace
