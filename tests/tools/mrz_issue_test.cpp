// mrz pack and mrz info: manifests, article texts, the issue writer and reader, and the round
// trip through the reader's own loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/issue_file.h"
#include "app/magazine.h"
#include "support/mrz_run.h"
#include "support/test_machine.h"
#include "sys/huge_memory.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/safe_text.h"
#include "tools/mrz/common/toml_nesting.h"
#include "tools/mrz/issue/article_text.h"
#include "tools/mrz/issue/issue_reader.h"
#include "tools/mrz/issue/issue_writer.h"
#include "tools/mrz/issue/manifest.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TestMachine;

// Built from this source file's path as given to the compiler: up from tests/tools to tests, then
// down to the fixture. RealManifestsPass climbs from here to the folder that holds the demos.
const fs::path Fixtures = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "mrz_issue";

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

using testing_support::Mrz;
using testing_support::MrzRun;

TEST(CodePage, EveryByteComesBackFromItsCharacterAndNothingElseMaps) {
  for (int code = 1; code < 256; ++code) {
    char32_t character = mrz::Cp437ToUnicode(uint8_t(code));
    std::optional<uint8_t> back = mrz::UnicodeToCp437(character);
    ASSERT_TRUE(back.has_value()) << code;
    // Compared as characters, since a byte sharing its character with a lower one does not come
    // back as itself.
    EXPECT_EQ(mrz::Cp437ToUnicode(*back), character) << code;
    EXPECT_LE(*back, code);  // a character the page shows twice takes its lower byte
  }
  EXPECT_EQ(mrz::UnicodeToCp437(U'\r'), uint8_t(13));
  EXPECT_EQ(mrz::UnicodeToCp437(U'\n'), uint8_t(10));
  // The list goes past the end of Unicode, 0x10FFFF, to the largest 32-bit value: the lookup must
  // answer with nothing there too, not only for gaps between characters it knows.
  for (char32_t none :
       {char32_t(0), char32_t(1), char32_t(0x1F), char32_t(0x80), char32_t(0x266F),
        char32_t(0x2670), char32_t(0xFFFF), char32_t(0x10FFFF), char32_t(0xFFFFFFFF)}) {
    EXPECT_FALSE(mrz::UnicodeToCp437(none).has_value()) << uint32_t(none);
  }
}

TEST(ArticleText, ParagraphsEndInCarriageReturnsAndLinesAreJoined) {
  struct Case {
    // A single line end becomes one blank, and a blank line ends the paragraph with byte 13. In "a
    // \n   b\n\n\n\nc\n" the blanks around the first line end shrink to one, giving "a b", and the
    // run of blank lines makes a single break before "c". Blanks at the start of a paragraph stay.
    // A text with only blank lines gives no bytes.
    const char* source;
    std::vector<uint8_t> text;
  } cases[] = {
      {"", {}},
      {"\n\n  \n", {}},
      {"One line", Bytes("One line\r")},
      {"First\nsecond", Bytes("First second\r")},
      {"a  \n   b\n\n\n\nc\n", Bytes("a b\rc\r")},
      {"  Indented\n  continued", Bytes("  Indented continued\r")},
      {"\xEF\xBB\xBFWith BOM\r\nand CR LF\r\n\r\nNext\r\n", Bytes("With BOM and CR LF\rNext\r")},
      {"caf\xC3\xA9 \xC2\xBD \xE2\x96\xBA", {'c', 'a', 'f', 0x82, ' ', 0xAB, ' ', 0x10, 13}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mrz::ArticleTextFromUtf8(c.source, "a.txt"), c.text) << c.source;
  }
}

TEST(ArticleText, UnmappableOrBrokenTextNamesFileLineAndColumn) {
  struct Case {
    // Places are line and column, both from 1, with columns in characters: in the second line of
    // the first case the snowman is the sixth. A leading byte order mark is dropped and not
    // counted, so a second one is refused at 1:1.
    const char* source;
    const char* message;
  } cases[] = {
      {"ok\nsnow \xE2\x98\x83 man", "a.txt:2:6: U+2603 '\xE2\x98\x83' has no code page 437 byte"},
      {"\ttab", "a.txt:1:1: U+0009 (a tab; use blanks)"},
      {"x\n\ny\xC3(", "a.txt:3:2: not UTF-8 (byte 0xC3)"},
      {"stray\rreturn", "a.txt:1:6: a line break inside a line of text"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "a.txt:1:1: U+FEFF"},
      // One spelling per character: overlong forms, surrogates and values past U+10FFFF are
      // not UTF-8, and the message shows no byte of them.
      {"a\xC0\xAF", "a.txt:1:2: not UTF-8 (byte 0xC0)"},
      {"\xE0\x80\xAF", "a.txt:1:1: not UTF-8 (byte 0xE0)"},
      {"\xF0\x80\x80\xAF", "a.txt:1:1: not UTF-8 (byte 0xF0)"},
      {"ab\xED\xA0\x80", "a.txt:1:3: not UTF-8 (byte 0xED)"},
      {"\xF4\x90\x80\x80", "a.txt:1:1: not UTF-8 (byte 0xF4)"},
      {"\xFF", "a.txt:1:1: not UTF-8 (byte 0xFF)"},
  };
  for (const Case& c : cases) {
    try {
      mrz::ArticleTextFromUtf8(c.source, "a.txt");
      // An accepted text throws nothing and would pass unseen without this; ADD_FAILURE records it
      // and lets the other cases run.
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const mrz::InputError& error) {
      EXPECT_TRUE(Contains(error.what(), c.message)) << error.what();
      // Printable changes bytes that are no valid UTF-8, so an unchanged message holds none of the
      // broken input raw.
      EXPECT_EQ(mrz::Printable(error.what()), error.what());
    }
  }
  // The valid two-byte character stays, and each broken byte becomes a backslash, an x and two hex
  // digits.
  EXPECT_EQ(mrz::Printable("caf\xC3\xA9 \xC0\xAF\xFF."), "caf\xC3\xA9 \\xC0\\xAF\\xFF.");
}

// ---- the round trip ----

std::vector<uint8_t> LoadedBody(const app::Magazine& magazine) {
  // The body starts at offset 0 of the block BodySel names. It is copied out, so the result does
  // not depend on the magazine afterwards; an issue must have been loaded first.
  const uint8_t* bytes =
      sys::HugeReadable(sys::HugePtr{0, magazine.BodySel}, magazine.BodyLength());
  return std::vector<uint8_t>(bytes, bytes + magazine.BodyLength());
}

TEST(PackRoundTrip, ReaderLoadsWhatThePackWrote) {
  mrz::PackedManifest packed = mrz::ReadManifest(Fixtures / "issue.toml", "ISSUE007.MRZ");
  const mrz::IssueContent& content = packed.Content;
  EXPECT_EQ(packed.Issue, 7);
  EXPECT_EQ(content.Seed, mrz::DefaultSeed(7));
  // The layout is the writer's own plan of the body and its offsets; what the loader holds in
  // memory is compared with it below, byte for byte.
  mrz::BodyLayout layout = mrz::LayOutBody(content);

  TestMachine pc;
  // The issue goes into the test machine's folder first, because LoadIssue is given the bare file
  // name.
  pc.Dir.WriteFile("ISSUE007.MRZ", mrz::IssueFileBytes(content));
  auto magazine = std::make_unique<app::Magazine>();
  ASSERT_TRUE(magazine->LoadIssue("ISSUE007.MRZ"));
  EXPECT_EQ(magazine->MenuLeft, 24);
  EXPECT_EQ(magazine->MenuTop, 160);
  ASSERT_EQ(magazine->MenuCount, 2);
  ASSERT_EQ(magazine->ArticleCount, 3);
  EXPECT_EQ(LoadedBody(*magazine), layout.Bytes);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(magazine->MenuOffset[k], layout.MenuOffsets[k]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(magazine->ArticleOffset[i], layout.ArticleOffsets[i]);
  // One slot past the last article holds the end of the body, so article i runs from offset i to
  // offset i + 1, the last one included.
  EXPECT_EQ(magazine->ArticleOffset[3], layout.Bytes.size());
  // Titles stay in code page 437: the accented letter is the single byte 0x82, not its two UTF-8
  // bytes.
  EXPECT_EQ(magazine->Title(0), "Hello, caf\x82");
  EXPECT_EQ(magazine->Title(1), "");
  EXPECT_EQ(magazine->Title(2), "The last one");

  // The article texts as the viewer will see them.
  auto article = [&](int i) {
    return std::vector<uint8_t>(layout.Bytes.begin() + magazine->ArticleOffset[i],
                                layout.Bytes.begin() + magazine->ArticleOffset[i + 1]);
  };
  EXPECT_EQ(article(0), Bytes("First paragraph, first line and its second line.\r"
                              "  An indented paragraph joined to this.\r"));
  // An empty article is legal: its two offsets are equal.
  EXPECT_TRUE(article(1).empty());
  EXPECT_EQ(article(2), (std::vector<uint8_t>{'T', 'h', 'e', ' ', 'e', 'n', 'd', '.', ' ', 0xAB,
                                              ' ', 0xF1, ' ', 0xE1, 13}));

  // Menu 0 as the reader walks it: the entries, then the closing entry the pack added.
  const std::vector<uint8_t> menu0(layout.Bytes.begin(), layout.Bytes.begin() + 16);
  // Two records begin here: 5, five letters, kind 1 and argument 0 make eight bytes, then length
  // 12 and the first seven letters of its text make sixteen.
  EXPECT_EQ(menu0, (std::vector<uint8_t>{5, 'H', 'e', 'l', 'l', 'o', 1, 0, 12, 'N', 'o', 't', 'h',
                                         'i', 'n', 'g'}));
  mrz::IssueReport report = mrz::ReadIssue(mrz::IssueFileBytes(content));
  ASSERT_TRUE(report.Loadable);
  ASSERT_EQ(report.Menus.size(), 2u);
  const std::vector<mrz::IssueEntry>& entries = report.Menus[0].Entries;
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_TRUE(entries[2].Separator);
  EXPECT_EQ(entries[3].Kind, 0);
  EXPECT_EQ(entries[3].Argument, 1);
  EXPECT_EQ(entries[3].Text, (std::vector<uint8_t>{'M', 'o', 'r', 'e', ' ', 0x10}));
  // Kind and argument are checked as one number; an argument stays below 256, so different pairs
  // cannot give the same value: 2 and 1 make 513.
  EXPECT_EQ(entries[4].Kind * 256 + entries[4].Argument, 2 * 256 + 0);
  EXPECT_EQ(entries[5].Kind * 256 + entries[5].Argument, 2 * 256 + 1);
  EXPECT_EQ(entries[6].Kind * 256 + entries[6].Argument, 7 * 256 + 3);
  EXPECT_EQ(mrz::Utf8FromCp437(entries[7].Text), "Close the issue");
  EXPECT_EQ(entries[7].Kind * 256 + entries[7].Argument, 255 * 256 + 255);
  // Menu 1 ends in its own explicit closing entry; nothing is added after it.
  ASSERT_EQ(report.Menus[1].Entries.size(), 2u);
  EXPECT_EQ(mrz::Utf8FromCp437(report.Menus[1].Entries[1].Text), "Done");
  // The one finding is the deliberate raw entry.
  ASSERT_EQ(report.Findings.size(), 1u);
  EXPECT_TRUE(Contains(report.Findings[0].What, "Tag not supported in this version"));
}

TEST(PackRoundTrip, SeedFollowsTheIssueNumberUnlessGiven) {
  TempDir dir;
  dir.WriteFile("a.toml", "left = 1\ntop = 2\n[[menu]]\n");
  dir.WriteFile("b.toml", "issue = 12\nleft = 1\ntop = 2\n[[menu]]\n");
  dir.WriteFile("c.toml", "seed = 0xDEADBEEF\nleft = 1\ntop = 2\n[[menu]]\n");
  auto seed = [&](const char* manifest, const char* output) {
    return mrz::ReadManifest(dir.Path() / manifest, dir.Path() / output).Content.Seed;
  };
  // The number comes from the output name, in capitals or small letters, or from the issue key;
  // with neither it is 0. A seed in the manifest wins over the number in the name.
  EXPECT_EQ(seed("a.toml", "issue012.mrz"), mrz::DefaultSeed(12));
  EXPECT_EQ(seed("b.toml", "whatever.bin"), mrz::DefaultSeed(12));
  EXPECT_EQ(seed("a.toml", "whatever.bin"), mrz::DefaultSeed(0));
  EXPECT_EQ(seed("c.toml", "ISSUE012.MRZ"), 0xDEADBEEFu);
  EXPECT_NE(mrz::DefaultSeed(12), mrz::DefaultSeed(13));
  mrz::PackedManifest mismatch = mrz::ReadManifest(dir.Path() / "b.toml", "ISSUE013.MRZ");
  // A manifest and an output name that disagree give a note, not a refusal.
  ASSERT_EQ(mismatch.Notes.size(), 1u);
  EXPECT_TRUE(Contains(mismatch.Notes[0], "issue 12 but the output is named ISSUE013.MRZ"));
}

// ---- pack refusals ----

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Each article names the same a.txt, which the test must write first.
std::string Articles(int count) {
  return Repeat("[[article]]\ntitle = \"t\"\nfile = \"a.txt\"\n", count);
}

// count menus, each leading to the next.
std::string MenuChain(int count) {
  // Menus must be reachable from menu 0, so a plain list of them would be refused for that reason
  // instead. MenuChain(3) gives menu 0 opening 1, menu 1 opening 2, and menu 2 with no entries.
  std::string out;
  for (int k = 0; k < count; ++k) {
    out += "[[menu]]\n";
    if (k + 1 < count)
      out += "entries = [{ text = \"next\", submenu = " + std::to_string(k + 1) + " }]\n";
  }
  return out;
}

// The pack adds a closing entry to the count given: 18 entries become 19, the most allowed, and 19
// become 20. TOML lets an array end in a comma.
std::string Entries(int count) {
  return "[[menu]]\nentries = [" + Repeat("{ text = \"e\", about = true },", count) + "]\n";
}

// Where this stands first, what follows starts on the manifest's third line, which is why places
// such as :3:10 and :4:9 are expected.
const std::string Head = "left = 10\ntop = 20\n";

TEST(PackRefusals, EachBadManifestIsRefusedNamingTheManifestAndTheFault) {
  struct Case {
    // A manifest should break a single rule, or another refusal could hide the wanted one; hence
    // the bare MenuChain(1) where the fault lies in an article or a key. Limits are tried one past
    // the edge, such as 29 menus or 81 characters.
    std::string manifest;
    std::string fragment;
  } cases[] = {
      {Head + MenuChain(29), "29 menus; an issue holds at most 28"},
      {Head + Articles(100) + MenuChain(1), "100 articles; an issue holds at most 99"},
      {Head + "[[article]]\ntitle = \"" + std::string(81, 'x') + "\"\nfile = \"a.txt\"\n" +
           MenuChain(1),
       ":4:9: article 0: title has 81 characters; it may have 0 to 80"},
      {Head + "[[menu]]\nentries = [{ text = \"\", about = true }]\n",
       "menu 0, entry 0: text has 0 characters; it may have 1 to 81"},
      {Head + "[[menu]]\nentries = [{ text = \"" + std::string(82, 'x') + "\", about = true }]\n",
       "text has 82 characters"},
      {Head + "close_text = \"\"\n" + MenuChain(1), "menu 0: close_text has 0 characters"},
      {Head + Entries(19), "menu 0: has 20 entries counting separators and the closing entry"},
      {Head + "[[menu]]\nentries = [" + Repeat("{ separator = true },", 19) + "]\n",
       "has 20 entries"},
      {Head + "[[menu]]\nentries = [{ text = \"x\", submenu = 5 }]\n",
       "menu 0, entry 0: menu 5 does not exist (the issue has 1 menu)"},
      {Head + "[[menu]]\nentries = [{ text = \"x\", article = 0 }]\n",
       "article 0 does not exist (the issue has 0 articles)"},
      {Head + Articles(1) + "[[menu]]\nentries = [{ text = \"x\", article = \"nope\" }]\n",
       "no article has the id \"nope\""},
      {Head + "[[menu]]\nentries = [{ text = \"x\", submenu = 1.5 }]\n",
       "menu must be a number or an id"},
      {Head + MenuChain(2) + "[[menu]]\nid = \"lost\"\n",
       "menu 2 (\"lost\"): cannot be reached from menu 0"},
      {Head + "[[menu]]\nentries = [{ text = \"Bye\", close = true }, { text = \"x\", about = true "
              "}]\n",
       "menu 0, entry 1: comes after the closing entry"},
      {Head + "[[menu]]\nentries = [{ text = \"x\", about = true, credits = true }]\n",
       "needs exactly one of submenu, article, credits, about, close, separator or kind"},
      {Head + "[[menu]]\nentries = [{ text = \"x\", about = false }]\n", "about can only be true"},
      {Head + "[[menu]]\nentries = [{ text = \"x\", separator = true }]\n",
       "a separator has no text"},
      {Head + "[[menu]]\nentries = [{ text = \"x\", kind = 300 }]\n",
       "kind must be a whole number from 0 to 255"},
      {Head + "[[menu]]\nentries = [{ text = \"x\", arg = 3, about = true }]\n",
       "arg goes with kind only"},
      {Head + "[[menu]]\nentries = [{ text = \"\xE2\x98\x83\", about = true }]\n",
       "text, character 1: U+2603"},
      {Head + "[[menu]]\nid = \"m\"\n[[menu]]\nid = \"m\"\n", "id \"m\" is used twice"},
      {Head + "colour = 3\n" + MenuChain(1), ":3:10: the manifest: unknown key \"colour\""},
      {Head + "[[article]]\ntitel = \"x\"\nfile = \"a.txt\"\n" + MenuChain(1),
       "article 0: unknown key \"titel\""},
      {Head, "needs at least one [[menu]]"},
      {"top = 20\n" + MenuChain(1), "the manifest: needs left"},
      {"left = -1\ntop = 20\n" + MenuChain(1), "left must be a whole number from 0 to 65535"},
      {Head + "issue = 1000\n" + MenuChain(1), "issue must be a whole number from 1 to 999"},
      {Head + "[[article]]\ntitle = \"t\"\nfile = \"missing.txt\"\n" + MenuChain(1),
       "article 0: cannot read "},
      {Head + "[[article]]\ntitle = \"t\"\nfile = \"snow.txt\"\n" + MenuChain(1), "article 0: "},
      {Head + "menu = 3\n", "menu must be a list of tables"},
      {"left = [\n", "manifest.toml:1:"},
  };
  TempDir dir;
  // The good text must exist, or the article cases would fail on reading it rather than on their
  // own fault.
  dir.WriteFile("a.txt", "Text.");
  dir.WriteFile("snow.txt", "Line one\nsnow \xE2\x98\x83\n");
  const std::string manifest = (dir.Path() / "manifest.toml").string();
  for (const Case& c : cases) {
    dir.WriteFile("manifest.toml", c.manifest);
    try {
      mrz::ReadManifest(manifest, "ISSUE001.MRZ");
      ADD_FAILURE() << "accepted:\n" << c.manifest;
    } catch (const mrz::InputError& error) {
      std::string message = error.what();
      // Searching back from position 0 makes this a test of how the message starts, so the
      // manifest's path must come first.
      EXPECT_EQ(message.rfind(manifest, 0), 0u) << message;
      EXPECT_TRUE(Contains(message, c.fragment)) << message << "\nwanted: " << c.fragment;
    }
  }
  // The article's own place, as the author's editor shows it.
  dir.WriteFile("manifest.toml",
                Head + "[[article]]\ntitle = \"t\"\nfile = \"snow.txt\"\n" + MenuChain(1));
  // The table asked only for "article 0: "; here the text file's path, line and column must be
  // inside the message as well.
  try {
    mrz::ReadManifest(manifest, "ISSUE001.MRZ");
    ADD_FAILURE();
  } catch (const mrz::InputError& error) {
    EXPECT_TRUE(Contains(error.what(), (dir.Path() / "snow.txt").string() + ":2:6: U+2603"))
        << error.what();
  }
}

TEST(PackRefusals, LimitsThemselvesAreAccepted) {
  TempDir dir;
  dir.WriteFile("a.txt", "Text.");
  // Each value is the last one allowed, where the table above takes the next: 28 menus, 99
  // articles, titles of 80 and texts of 81 characters, and 19 entries, once with the closing entry
  // added by the pack and once with one given.
  const std::string limits[] = {
      Head + MenuChain(28),
      Head + Articles(99) + MenuChain(1),
      Head + "[[article]]\ntitle = \"" + std::string(80, 'x') + "\"\nfile = \"a.txt\"\n" +
          MenuChain(1),
      Head + "[[menu]]\nentries = [{ text = \"" + std::string(81, 'x') + "\", about = true }]\n",
      Head + Entries(18),
      Head + "[[menu]]\nentries = [" + Repeat("{ text = \"e\", about = true },", 18) +
          "{ text = \"Out\", close = true }]\n",
  };
  for (const std::string& manifest : limits) {
    dir.WriteFile("manifest.toml", manifest);
    mrz::PackedManifest packed = mrz::ReadManifest(dir.Path() / "manifest.toml", "x.mrz");
    // The writer must accept the content too, not only the manifest reader.
    EXPECT_NO_THROW(mrz::IssueFileBytes(packed.Content));
  }
}

// ---- nesting the TOML library would recurse into ----

std::string DottedKey(int parts) {
  // DottedKey(3) is a.a.a; the count is of parts, not dots.
  std::string key = "a";
  for (int i = 1; i < parts; ++i) key += ".a";
  return key;
}

// The scan refuses deep keys and brackets before the library descends into them.
TEST(ManifestNesting, HostileDepthIsRefusedNamingThePlaceWithoutCrashing) {
  struct Case {
    // The place is that of the seventeenth opening bracket. After "x = " each "{ a = " takes 6
    // columns, so it stands at 5 + 16 x 6 = 101; plain brackets take one, so at 5 + 16 = 21. A
    // long key is reported where it starts, after one or two brackets for a table name.
    std::string manifest;
    std::string fragment;
  } cases[] = {
      {DottedKey(50000) + " = 1\n", ":1:1: a dotted key or table name with more than 16 parts"},
      {Head + "x = " + Repeat("{ a = ", 50000) + "1" + Repeat("}", 50000) + "\n",
       ":3:101: arrays and inline tables nested more than 16 deep"},
      {Head + "x = " + Repeat("[", 50000) + Repeat("]", 50000) + "\n",
       ":3:21: arrays and inline tables nested more than 16 deep"},
      {Head + "[" + DottedKey(17) + "]\n", ":3:2: a dotted key or table name"},
      {Head + "[[" + DottedKey(17) + "]]\n", ":3:3: a dotted key or table name"},
  };
  TempDir dir;
  const fs::path manifest = dir.Path() / "manifest.toml";
  for (const Case& c : cases) {
    dir.WriteFile("manifest.toml", c.manifest);
    // Run through the pack verb, so the refusal has to come as an ordinary message and status 1
    // even at 50000 levels.
    MrzRun packed = Mrz({"pack", manifest.string(), "-o", (dir.Path() / "ISSUE001.MRZ").string()});
    EXPECT_EQ(packed.Status, 1);
    EXPECT_TRUE(Contains(packed.Err, "mrz pack: " + manifest.string() + c.fragment))
        << packed.Err.substr(0, 300) << "\nwanted: " << c.fragment;
  }
}

// Dots and brackets count only outside strings and comments: each case is refused exactly when
// a seventeenth level is real, at the place given ("" for none).
TEST(ManifestNesting, StringsAndCommentsAreNotCounted) {
  // Sixteen levels are allowed, so one more bracket decides a case. The refused cases may leave
  // brackets open, as the refusal comes at the seventeenth.
  const std::string deep16 = Repeat("[", 16);
  struct Case {
    // With an escaped backslash as the whole string, the first bracket is at column 5, the string
    // ends at column 9 and the sixteen brackets start at column 12, so the seventeenth level is at
    // 27. Had the string been taken as still open, nothing would be refused. With the accented
    // letter the place is 26; counted in bytes it would be 27.
    std::string text;
    std::string place;
  } cases[] = {
      {DottedKey(16) + " = 1", ""},
      {DottedKey(17) + " = 1", ":1:1:"},
      {"a . b . c . d . e . f . g . h . i . j . k . l . m . n . o . p . q = 1", ":1:1:"},
      {Repeat("\"a\".", 16) + "'b' = 1", ":1:1:"},
      {"x = " + deep16 + Repeat("]", 16), ""},
      {"x = " + deep16 + "[" + Repeat("]", 17), ":1:21:"},
      {"x = [\n" + Repeat(" [\n", 15) + " {a = 1}]", ":17:2:"},
      {"x = 1.5\ny = 1979-05-27T07:32:00.999Z", ""},
      // Strings of every kind hold dots and brackets that are text.
      {"x = \"" + std::string(40, '.') + Repeat("[", 40) + "\"", ""},
      {"x = '" + std::string(40, '.') + Repeat("{", 40) + "'", ""},
      {"x = \"\"\"\n" + DottedKey(40) + "\n" + Repeat("[", 40) + "\n\"\"\"", ""},
      {"x = '''\n" + DottedKey(40) + "\n" + Repeat("{", 40) + "'''", ""},
      {"\"" + DottedKey(40) + "\" = 1", ""},
      // Where each string ends: after an escaped quote is still inside, after an escaped
      // backslash or a literal's backslash is outside, and a multi-line string keeps up to two
      // quotes before its closing three.
      {"x = [\"\\\"" + deep16 + "\"]", ""},
      {"x = [\"\\\\\", " + deep16, ":1:27:"},
      {"x = ['\\', " + deep16, ":1:26:"},
      {"x = [\"\"\"a\"\"\"\"\", " + deep16, ":1:32:"},
      {"x = ['''a''''', " + deep16, ":1:32:"},
      {"x = [\"\", " + deep16, ":1:25:"},
      {"x = [\"#\", " + deep16, ":1:26:"},
      // Comments, whole lines and after values.
      {"# " + DottedKey(40) + Repeat("[", 40) + "\nx = 1", ""},
      {"x = 1 # " + Repeat("{", 40) + "\n" + DottedKey(17) + " = 2", ":2:1:"},
      // Columns count characters, not bytes.
      {"x = [\"\xC3\xA9\", " + deep16, ":1:26:"},
  };
  for (const Case& c : cases) {
    try {
      mrz::RefuseDeepNesting(c.text, "m.toml");
      EXPECT_EQ(c.place, "") << "accepted:\n" << c.text;
    } catch (const mrz::InputError& error) {
      EXPECT_FALSE(c.place.empty()) << error.what() << "\nin:\n" << c.text;
      // With an empty place the prefix would be just the file name and could match any message
      // that starts with it.
      if (!c.place.empty()) {
        EXPECT_EQ(std::string(error.what()).rfind("m.toml" + c.place, 0), 0u)
            << error.what() << "\nin:\n"
            << c.text;
      }
    }
  }
}

// The deepest real manifests (the demo issues, the test fixture) are far below the limits.
TEST(ManifestNesting, RealManifestsPass) {
  // Three steps up from tests/fixtures/mrz_issue is the folder that also holds demo.
  const fs::path source = Fixtures.parent_path().parent_path().parent_path();
  std::vector<fs::path> manifests = {Fixtures / "issue.toml"};
  for (const auto& entry : fs::directory_iterator(source / "demo")) {
    if (fs::exists(entry.path() / "issue.toml")) manifests.push_back(entry.path() / "issue.toml");
  }
  // The fixture alone is one, so at least one demo manifest must have been found; an empty demo
  // folder does not pass unnoticed.
  EXPECT_GE(manifests.size(), 2u);
  for (const fs::path& manifest : manifests) {
    std::ifstream in(manifest, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the whole file is read unchanged.
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NO_THROW(mrz::RefuseDeepNesting(text, manifest)) << manifest;
  }
}

// ---- the verbs ----

std::vector<std::string> FolderContents(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order, so names are sorted before they are compared;
  // capitals sort before small letters, putting ISSUE007.MRZ ahead of bad.toml.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PackVerb, WritesTheIssueAndNeverLeavesAPartialFile) {
  TempDir out;
  const std::string issue = (out.Path() / "ISSUE007.MRZ").string();
  MrzRun packed = Mrz({"pack", (Fixtures / "issue.toml").string(), "-o", issue});
  EXPECT_EQ(packed.Status, 0) << packed.Err;
  EXPECT_TRUE(Contains(packed.Out, "2 menus, 3 articles"));
  std::vector<uint8_t> first = out.ReadFile("ISSUE007.MRZ");
  EXPECT_EQ(first, mrz::IssueFileBytes(mrz::ReadManifest(Fixtures / "issue.toml", issue).Content));

  // A refused manifest leaves the earlier issue as it was, and no temporary file.
  out.WriteFile("bad.toml", "left = 1\ntop = 1\n");
  // This manifest has no [[menu]] and is refused, though the output named is the good issue
  // already there.
  MrzRun refused = Mrz({"pack", (out.Path() / "bad.toml").string(), "-o", issue});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_TRUE(Contains(refused.Err, "mrz pack: " + (out.Path() / "bad.toml").string()));
  EXPECT_EQ(out.ReadFile("ISSUE007.MRZ"), first);
  // The whole list is compared, so a leftover temporary file under whatever name would show.
  EXPECT_EQ(FolderContents(out.Path()), (std::vector<std::string>{"ISSUE007.MRZ", "bad.toml"}));

  // An output that cannot be written names it.
  MrzRun unwritable = Mrz({"pack", (Fixtures / "issue.toml").string(), "-o",
                           (out.Path() / "no-folder" / "ISSUE007.MRZ").string()});
  EXPECT_EQ(unwritable.Status, 1);
  EXPECT_TRUE(Contains(unwritable.Err, "no-folder/ISSUE007.MRZ: cannot create"));
  EXPECT_EQ(FolderContents(out.Path()), (std::vector<std::string>{"ISSUE007.MRZ", "bad.toml"}));

  MrzRun missing = Mrz({"pack", (out.Path() / "none.toml").string(), "-o", issue});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_TRUE(Contains(missing.Err, "none.toml: cannot read"));

  MrzRun help = Mrz({"pack", "--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(Contains(help.Out, "MANIFEST"));
}

// The whole file for texts in three languages with every line end and blank an author leaves,
// long lines, a byte order mark and a text without a final line end: byte for byte the issue
// this toolkit has always written for them.
TEST(PackVerb, WritesTheSameBytesForAccentedTextsAndOddLineEnds) {
  const fs::path fixtures = Fixtures.parent_path() / "mrz_pack";
  TempDir out;
  MrzRun packed = Mrz(
      {"pack", (fixtures / "issue.toml").string(), "-o", (out.Path() / "ISSUE009.MRZ").string()});
  ASSERT_EQ(packed.Status, 0) << packed.Err;
  std::ifstream expected(fixtures / "ISSUE009.MRZ", std::ios::binary);
  // The extra brackets around the first argument keep this from being read as a function
  // declaration.
  std::vector<uint8_t> pinned((std::istreambuf_iterator<char>(expected)),
                              std::istreambuf_iterator<char>());
  // A fixture that cannot be opened reads as empty, and the size check catches that before the
  // bytes are compared.
  ASSERT_EQ(pinned.size(), 1136u);
  EXPECT_EQ(out.ReadFile("ISSUE009.MRZ"), pinned);

  // Broken texts name the text's file, line and column, wherever on the line they stand.
  struct Case {
    // The first text is split after \x9F because a hex escape takes in as many hex digits as
    // follow, and the e of the word is one. In its second line "zweite Zeile mit " is 17
    // characters, so the broken byte is at 18.
    const char* source;
    const char* message;
  } cases[] = {
      {"Gr\xC3\xB6\xC3\x9F"
       "e\r\nzweite Zeile mit \xC3(",
       "2:18: not UTF-8 (byte 0xC3)"},
      {"ok\n\n   \xE2\x98\x83 snow", "3:4: U+2603 '\xE2\x98\x83' has no code page 437 byte"},
      {"line one\r\r\nline two", "1:9: a line break inside a line of text"},
      {"tab\tin text", "1:4: U+0009 (a tab; use blanks) has no code page 437 byte"},
      {"cut at the end \xE2\x82", "1:16: not UTF-8 (byte 0xE2)"},
      {"ctrl \x01 char", "1:6: U+0001 (a control character) has no code page 437 byte"},
      {"caf\xC3\xA9\n   \xFF", "2:4: not UTF-8 (byte 0xFF)"},
  };
  TempDir dir;
  dir.WriteFile("m.toml", Head + "[[article]]\ntitle = \"t\"\nfile = \"e.txt\"\n[[menu]]\n");
  const std::string manifest = (dir.Path() / "m.toml").string();
  for (const Case& c : cases) {
    dir.WriteFile("e.txt", std::string(c.source));
    try {
      mrz::ReadManifest(manifest, "ISSUE001.MRZ");
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const mrz::InputError& error) {
      // The whole message is compared here, so nothing may stand before the manifest's path or
      // after the fault.
      EXPECT_EQ(std::string(error.what()),
                manifest + ": article 0: " + (dir.Path() / "e.txt").string() + ":" + c.message);
    }
  }
}

TEST(PackVerb, NotesMenusThatOpenAMenuTheyAreReachedFrom) {
  TempDir dir;
  // Menu 0 opens 1, menu 1 opens 2 and 0, menu 2 opens itself and 1. Three entries lead back to a
  // menu already on the way from menu 0, and the three notes name them.
  dir.WriteFile("loop.toml", Head +
                                 "[[menu]]\nentries = [{ text = \"on\", submenu = 1 }]\n"
                                 "[[menu]]\nentries = [{ text = \"on\", submenu = 2 },"
                                 " { text = \"up\", submenu = 0 }]\n"
                                 "[[menu]]\nentries = [{ text = \"here\", submenu = 2 },"
                                 " { text = \"up\", submenu = 1 }]\n");
  // With --check no output is named; the loops are notes, so the status stays 0.
  MrzRun run = Mrz({"pack", "--check", (dir.Path() / "loop.toml").string()});
  EXPECT_EQ(run.Status, 0) << run.Err;
  for (const char* note : {"note: menu 1: a submenu entry opens menu 0 again",
                           "note: menu 2: a submenu entry opens itself again",
                           "note: menu 2: a submenu entry opens menu 1 again"}) {
    EXPECT_TRUE(Contains(run.Err, note)) << note << "\n" << run.Err;
  }
  EXPECT_TRUE(Contains(run.Err, "the reader stops opening them 28 deep"));

  MrzRun tree = Mrz({"pack", "--check", (Fixtures / "issue.toml").string()});
  EXPECT_FALSE(Contains(tree.Err, "loop")) << tree.Err;
}

}  // namespace
