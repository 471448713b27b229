/*
 * Checks the scrambling generator and the loading of issue files into a Magazine. The generator
 * tests compare the serial code with a separate definition of the value, then the vector codes
 * with the serial one. The load tests describe a file as an IssueSource, turn it into bytes, write
 * it through a Loader into the test machine's folder and call LoadIssue. ExpectLoaded and
 * ExpectNothingLoaded then compare the magazine with the source or with the cleared state. Several
 * tests load a good issue first, because what a failed load discards and keeps shows only against
 * earlier contents.
 */
#include "app/issue_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>

#include "app/magazine.h"
#include "support/test_machine.h"
#include "sys/huge_memory.h"

namespace {

using testing_support::ExitStatusOf;
using testing_support::TestMachine;

// The generator as its definition reads, kept apart from the code under test.
uint8_t DefinedValue(uint32_t stateAfterStep) {
  // The product needs 64 bits; its upper half runs from 0 to 254, never 255. State 134775814 gives
  // 8.
  return uint8_t((uint64_t(stateAfterStep) * 255) >> 32);
}

// i * 131 alone repeats every 256 bytes, so i >> 8 is added to tell the blocks apart: with salt 3,
// byte 0 is 3 and byte 256 is 4. Data moved by a whole block would therefore show.
std::vector<uint8_t> Pattern(size_t length, uint32_t salt) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 131 + salt + (i >> 8));
  return bytes;
}

TEST(ScrambleGenerator, ValueIsTheUpperWordOfStateTimes255) {
  // Around every point where the low word's borrow changes, for every top byte.
  for (uint32_t top = 0; top < 256; ++top) {
    // The value is top when 255 * low reaches top * 2^24, and top - 1 below that. For top 1 the
    // division gives 65793 with 1 left over, so low 65793 still yields 0 and 65794 yields 1; hence
    // the probes on both sides.
    uint32_t threshold =
        uint32_t((uint64_t(top) << 24) / 255);  // where 255 * low reaches top * 2^24
    for (uint32_t low : {0u, 1u, threshold - 1, threshold, threshold + 1, 0xFFFFFEu, 0xFFFFFFu}) {
      // The mask keeps low within 24 bits at the ends: for top 0, threshold - 1 wraps round, and
      // for top 255 the threshold is 2^24 itself.
      uint32_t state = top << 24 | (low & 0xFFFFFF);
      ASSERT_EQ(app::ScrambleValue(state), DefinedValue(state)) << std::hex << state;
    }
  }
  EXPECT_EQ(app::ScrambleValue(0xFFFFFFFF), 254);
  EXPECT_EQ(app::ScrambleStep(0), 1u);
  EXPECT_EQ(app::ScrambleStep(1), 134775814u);
  // All ones is -1 modulo 2^32, so the step gives 1 minus the multiplier, wrapped.
  EXPECT_EQ(app::ScrambleStep(0xFFFFFFFF), uint32_t(1 - 134775813u));
}

TEST(ScrambleGenerator, SerialUnscrambleTakesByteJFromStepJPlusOne) {
  std::vector<uint8_t> body(3, 100);
  app::UnscrambleSerial(body, 0);
  // Seed 0: the first value comes from state 1 (value 0), never from the seed itself.
  uint32_t state = 0;
  for (uint8_t byte : body) {
    state = app::ScrambleStep(state);
    EXPECT_EQ(byte, uint8_t(100 - DefinedValue(state)));
  }
  EXPECT_EQ(body[0], 100);
  // The second state is 134775814, whose value is 8, so 100 becomes 92.
  EXPECT_EQ(body[1], 100 - 8);
}

TEST(ScrambleGenerator, LanesGiveTheSerialBytes) {
  // Short lengths, lengths on both sides of 64 and 128, and long odd-sized ones exercise whole
  // vector blocks as well as the bytes left over after them.
  const size_t lengths[] = {0, 1, 2, 31, 63, 64, 65, 127, 129, 4095, 70000, 100003};
  const uint32_t seeds[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x2F6E1A93};
  // Every vector code this processor runs, and the choice the loader makes.
  std::vector<app::LaneCode> codes = {app::LaneCode::Best};
  for (app::LaneCode code : {app::LaneCode::Baseline, app::LaneCode::Sse41, app::LaneCode::Avx2}) {
    // Running a code the processor lacks would stop the test on an illegal instruction, so it is
    // left out of the list.
    if (app::ProcessorRuns(code)) codes.push_back(code);
  }
  for (size_t length : lengths) {
    for (uint32_t seed : seeds) {
      std::vector<uint8_t> plain = Pattern(length, seed);
      std::vector<uint8_t> serial = plain;
      app::UnscrambleSerial(serial, seed);
      for (app::LaneCode code : codes) {
        std::vector<uint8_t> fast = plain;
        app::Unscramble(fast, seed, code);
        ASSERT_EQ(fast, serial) << "length " << length << " seed " << seed << " code " << int(code);
        // Scrambling the result again with the same seed and code must bring the plain bytes back,
        // which ties the two directions together.
        app::Scramble(fast, seed, code);
        ASSERT_EQ(fast, plain) << "length " << length << " seed " << seed << " code " << int(code);
      }
    }
  }
}

// An issue file as the tests want it; the counts and bytes may be set to anything.
struct IssueSource {
  std::string Signature = "MARZIPLEX";
  std::vector<uint8_t> Spare = std::vector<uint8_t>(7, 0);
  uint32_t Seed = 0x1234ABCD;
  uint16_t MenuLeft = 40;
  uint16_t MenuTop = 150;
  std::vector<uint32_t> MenuOffsets;
  std::vector<uint32_t> ArticleOffsets;
  std::vector<std::string> Titles;
  std::vector<uint8_t> Body;         // plain
  std::optional<uint8_t> MenuCount;  // counts written instead of the table sizes
  std::optional<uint8_t> ArticleCount;

  // Lays the file out in the order LoadIssue reads it: 9 bytes of signature, 7 spare, the seed at
  // 16, the menu position at 20 and 22, the counts at 24 and 25, then the tables from 26, the
  // titles with a length byte each, and the body. No range is checked, so a test can build a file
  // the loader must refuse.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(Signature.begin(), Signature.end());
    out.insert(out.end(), Spare.begin(), Spare.end());
    auto put = [&](uint32_t value, int size) {
      // Low byte first, whatever the byte order of the host.
      for (int i = 0; i < size; ++i) out.push_back(uint8_t(value >> (8 * i)));
    };
    put(Seed, 4);
    put(MenuLeft, 2);
    put(MenuTop, 2);
    put(MenuCount.value_or(uint8_t(MenuOffsets.size())), 1);
    put(ArticleCount.value_or(uint8_t(ArticleOffsets.size())), 1);
    for (uint32_t offset : MenuOffsets) put(offset, 4);
    for (uint32_t offset : ArticleOffsets) put(offset, 4);
    for (const std::string& title : Titles) {
      out.push_back(uint8_t(title.size()));
      out.insert(out.end(), title.begin(), title.end());
    }
    // The state steps before each byte, so the seed itself never supplies a value. The value is
    // added modulo 256, and loading subtracts it again.
    uint32_t state = Seed;
    for (uint8_t byte : Body) {
      state = app::ScrambleStep(state);
      out.push_back(uint8_t(byte + DefinedValue(state)));
    }
    return out;
  }
};

// Articles 1 and 2 share offset 25, which makes article 1 empty; its title is empty too. The last
// article runs from 25 to the body's end at 40.
IssueSource SmallIssue() {
  IssueSource issue;
  issue.MenuOffsets = {0, 7};
  issue.ArticleOffsets = {20, 25, 25};
  issue.Titles = {"First", "", "Third article"};
  issue.Body = Pattern(40, 3);
  return issue;
}

// The count includes the descriptor that reads the folder itself. That one is open in each call,
// so two counts can still be compared.
size_t OpenDescriptors() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return size_t(std::distance(entries, std::filesystem::directory_iterator()));
}

std::vector<uint8_t> BodyOf(const app::Magazine& magazine) {
  uint32_t length = magazine.BodyLength();
  // The body begins at offset 0 of its selector. The bytes are copied out, so the result does not
  // depend on a later load.
  const uint8_t* bytes = sys::HugeReadable(sys::HugePtr{0, magazine.BodySel}, length);
  return std::vector<uint8_t>(bytes, bytes + length);
}

void ExpectLoaded(const app::Magazine& magazine, const IssueSource& issue) {
  EXPECT_EQ(magazine.MenuLeft, issue.MenuLeft);
  EXPECT_EQ(magazine.MenuTop, issue.MenuTop);
  // The counts must agree before the loops below use them as indexes. A failed ASSERT leaves only
  // this function; the calling test goes on.
  ASSERT_EQ(magazine.MenuCount, issue.MenuOffsets.size());
  ASSERT_EQ(magazine.ArticleCount, issue.ArticleOffsets.size());
  for (size_t k = 0; k < issue.MenuOffsets.size(); ++k) {
    EXPECT_EQ(magazine.MenuOffset[k], issue.MenuOffsets[k]) << k;
  }
  for (size_t i = 0; i < issue.ArticleOffsets.size(); ++i) {
    EXPECT_EQ(magazine.ArticleOffset[i], issue.ArticleOffsets[i]) << i;
    EXPECT_EQ(magazine.Title(int(i)), issue.Titles[i]) << i;
  }
  EXPECT_EQ(magazine.BodyLength(), issue.Body.size());
  // This holds for an empty body as well: a successful load yields a selector even when the length
  // is 0.
  ASSERT_NE(magazine.BodySel, 0);
  EXPECT_EQ(BodyOf(magazine), issue.Body);
}

// After a failed load: no body, cleared tables and titles.
void ExpectNothingLoaded(const app::Magazine& magazine) {
  // The counts and the menu position are not looked at here, because a failed load leaves them as
  // they were.
  EXPECT_EQ(magazine.BodySel, 0);
  for (uint32_t offset : magazine.MenuOffset) EXPECT_EQ(offset, 0u);
  for (uint32_t offset : magazine.ArticleOffset) EXPECT_EQ(offset, 0u);
  for (const auto& title : magazine.ArticleTitle) {
    for (uint8_t byte : title) ASSERT_EQ(byte, 0);
  }
}

// The machine is declared before the magazine, so it exists when the magazine is built and is
// destroyed after it.
struct Loader {
  TestMachine pc;
  std::unique_ptr<app::Magazine> magazine = std::make_unique<app::Magazine>();

  explicit Loader(platform::Memory::Settings memory = {}) : pc(memory) {}

  bool Load(const std::vector<uint8_t>& bytes, const std::string& name = "ISSUE001.MRZ") {
    pc.Dir.WriteFile(name, bytes);
    return magazine->LoadIssue(name);
  }
};

TEST(LoadIssue, ReadsHeaderTablesTitlesAndTheUnscrambledBody) {
  Loader loader;
  IssueSource issue = SmallIssue();
  issue.Spare = {0xFF, 0, 'x', 13, 0x80, 1, 2};  // never looked at
  ASSERT_TRUE(loader.Load(issue.Bytes()));
  ExpectLoaded(*loader.magazine, issue);
  // The table has one entry more than there are articles, so article i ends where entry i + 1
  // says, the last one included.
  EXPECT_EQ(loader.magazine->ArticleOffset[3], 40u);  // the end of the last article
  EXPECT_EQ(loader.pc.Machine.Mem().BlocksInUse(), 1u);
}

TEST(LoadIssue, SignatureIsComparedInUpperCase) {
  struct Case {
    const char* signature;
    bool accepted;
  } cases[] = {
      {"MARZIPLEX", true},  {"marziplex", true},     {"MaRzIpLeX", true},  {"MARZIPLEY", false},
      {"NARZIPLEX", false}, {"MARZIPLE\xd8", false}, {"MARZIPLE ", false}, {"MARZ1PLEX", false},
  };
  for (const Case& c : cases) {
    Loader loader;
    IssueSource issue = SmallIssue();
    // All signatures here are 9 bytes long, and the explicit length copies them as raw bytes. \xd8
    // is 'X' with its top bit set, which must not pass for the letter.
    issue.Signature.assign(c.signature, 9);
    EXPECT_EQ(loader.Load(issue.Bytes()), c.accepted) << c.signature;
  }
}

TEST(LoadIssue, WrongSignatureDiscardsThePreviousIssueButKeepsItsHeaderFields) {
  Loader loader;
  IssueSource first = SmallIssue();
  ASSERT_TRUE(loader.Load(first.Bytes(), "ISSUE001.MRZ"));
  IssueSource second = SmallIssue();
  second.Signature = "MARZIPLEZ";
  // A position different from the first issue's 40 would show if the refused header had been taken
  // over.
  second.MenuLeft = 7;
  ASSERT_FALSE(loader.Load(second.Bytes(), "ISSUE002.MRZ"));
  ExpectNothingLoaded(*loader.magazine);
  EXPECT_EQ(loader.magazine->MenuLeft, first.MenuLeft);
  EXPECT_EQ(loader.magazine->MenuTop, first.MenuTop);
  EXPECT_EQ(loader.magazine->MenuCount, 2);
  EXPECT_EQ(loader.magazine->ArticleCount, 3);
  EXPECT_EQ(loader.pc.Machine.Mem().BlocksInUse(), 0u);
  // The file was closed.
  size_t openBefore = OpenDescriptors();
  EXPECT_FALSE(loader.magazine->LoadIssue("ISSUE002.MRZ"));
  EXPECT_EQ(OpenDescriptors(), openBefore);
  EXPECT_TRUE(loader.magazine->LoadIssue("ISSUE001.MRZ"));
}

TEST(LoadIssue, EdgeShapesOfAnIssue) {
  IssueSource noArticles;
  noArticles.MenuOffsets = {0};
  noArticles.Body = Pattern(10, 1);

  IssueSource empty;  // no menus, no articles, no body

  IssueSource longBody;  // two full pieces of 32 KB and a last one of 4,464 bytes
  longBody.MenuOffsets = {0};
  longBody.ArticleOffsets = {100};
  longBody.Titles = {"Long"};
  longBody.Body = Pattern(70000, 9);
  // Starting from all ones makes the first step wrap, on top of the state having to carry across
  // the pieces.
  longBody.Seed = 0xFFFFFFFF;

  IssueSource fullTables;  // every table at its capacity, titles of 80 and of 0
  fullTables.MenuOffsets = std::vector<uint32_t>(28, 5);
  fullTables.ArticleOffsets = std::vector<uint32_t>(99, 6);
  fullTables.Titles = std::vector<std::string>(99, std::string(80, 'T'));
  fullTables.Titles[3] = "";
  fullTables.Body = Pattern(300, 2);

  for (const IssueSource* issue : {&noArticles, &empty, &longBody, &fullTables}) {
    Loader loader;
    ASSERT_TRUE(loader.Load(issue->Bytes()));
    ExpectLoaded(*loader.magazine, *issue);
  }
}

TEST(LoadIssue, LastByteOfALongBodyUsesTheValueAfterAllItsSteps) {
  Loader loader;
  IssueSource issue;
  // With a plain body of zeros each stored byte is the generator's value itself, so the file's
  // last byte is the value after step 70000.
  issue.Body = std::vector<uint8_t>(70000, 0);
  ASSERT_TRUE(loader.Load(issue.Bytes()));
  uint32_t state = issue.Seed;
  for (int step = 0; step < 70000; ++step) state = app::ScrambleStep(state);
  std::vector<uint8_t> stored = issue.Bytes();
  EXPECT_EQ(stored.back(), DefinedValue(state));
  EXPECT_EQ(BodyOf(*loader.magazine)[69999], 0);
}

TEST(LoadIssue, MissingFileIsFatalCodeFour) {
  Loader loader;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ExitStatusOf([&] { loader.magazine->LoadIssue("ISSUE005.MRZ"); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Errorcode: 4\nIssue datafile does not exist.\n");
}

TEST(LoadIssue, FileEndingInsideHeaderTablesOrTitlesIsReadErrorHundred) {
  std::vector<uint8_t> whole = SmallIssue().Bytes();
  // For the small issue this is 26 + 8 + 12 = 46. "First" takes 6 bytes with its length, so + 3
  // cuts inside it, + 6 before the empty title's length byte and + 7 before the third title's. The
  // earlier cuts fall inside or between header fields and offsets; 19, for instance, leaves three
  // bytes of the seed.
  const size_t titlesStart = 26 + 4 * 2 + 4 * 3;
  const size_t cuts[] = {0,
                         5,
                         19,
                         20,
                         21,
                         23,
                         24,
                         25,
                         26,
                         30,
                         titlesStart - 1,
                         titlesStart,
                         titlesStart + 3,
                         titlesStart + 6,
                         titlesStart + 7};
  for (size_t cut : cuts) {
    Loader loader;
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitStatusOf([&] { loader.Load(bytes); }), 100) << cut;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("I/O error 100"), std::string::npos);
  }
}

// The tables hold 28 menus and 99 articles, and a title 80 characters; 29, 100 and 81 are the
// first values too large. The files with false counts are too short for the tables they announce,
// so a plain false rather than read error 100 shows that the counts are refused before the tables
// are read.
TEST(LoadIssue, CountsBeyondTheTablesAreRefusedBeforeAnythingIsWritten) {
  IssueSource tooManyMenus = SmallIssue();
  tooManyMenus.MenuCount = 29;
  IssueSource tooManyArticles = SmallIssue();
  tooManyArticles.ArticleCount = 100;
  IssueSource allBits = SmallIssue();
  allBits.MenuCount = 255;
  allBits.ArticleCount = 255;
  IssueSource longTitle = SmallIssue();
  longTitle.Titles[2] = std::string(81, 'L');

  for (const IssueSource* issue : {&tooManyMenus, &tooManyArticles, &allBits, &longTitle}) {
    Loader loader;
    ASSERT_TRUE(loader.Load(SmallIssue().Bytes(), "ISSUE001.MRZ"));
    // Marks in two other fields of the magazine, which would change if a refused table or title
    // were written past its end.
    loader.magazine->IssuePresent[0] = 0xA5;
    loader.magazine->LineStart[0] = 77;
    size_t openBefore = OpenDescriptors();
    EXPECT_FALSE(loader.Load(issue->Bytes(), "ISSUE002.MRZ"));
    EXPECT_EQ(OpenDescriptors(), openBefore);
    ExpectNothingLoaded(*loader.magazine);
    EXPECT_EQ(loader.magazine->MenuCount, 2);
    EXPECT_EQ(loader.magazine->ArticleCount, 3);
    EXPECT_EQ(loader.magazine->IssuePresent[0], 0xA5);
    EXPECT_EQ(loader.magazine->LineStart[0], 77);
    EXPECT_EQ(loader.pc.Machine.Mem().BlocksInUse(), 0u);
  }
}

TEST(LoadIssue, BodyThatCannotBeAllocatedFailsTheLoad) {
  platform::Memory::Settings memory;
  // The first body of 40 bytes fits under this ceiling and the second of 60000 does not. The old
  // body is gone even so, and the small issue must load again afterwards.
  memory.Ceiling = 50000;
  Loader loader(memory);
  IssueSource fits = SmallIssue();
  ASSERT_TRUE(loader.Load(fits.Bytes(), "ISSUE001.MRZ"));
  IssueSource tooLarge = SmallIssue();
  tooLarge.Body = Pattern(60000, 4);
  EXPECT_FALSE(loader.Load(tooLarge.Bytes(), "ISSUE002.MRZ"));
  ExpectNothingLoaded(*loader.magazine);
  EXPECT_EQ(loader.pc.Machine.Mem().BlocksInUse(), 0u);
  EXPECT_TRUE(loader.magazine->LoadIssue("ISSUE001.MRZ"));
}

}  // namespace
