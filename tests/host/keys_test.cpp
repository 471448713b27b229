/*
 * Pins how key script text becomes steps and how key codes become keyboard bytes. Text goes either
 * through ParseKeyScript, which returns all steps in one vector, or through KeyScriptReader, which
 * takes over a stream, can check it whole with CheckAll and then gives out a step per Next until
 * nullopt. Both refuse a bad token by throwing KeyScriptError with the token in it. The KeyCodes
 * tests then take a KeyCode to its make and break bytes, and a USB usage number to its KeyCode.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/key_codes.h"
#include "host/key_script.h"
#include "support/host_printers.h"
#include "support/test_machine.h"

namespace {

using host::KeyCode;
using host::ScriptStep;

// The unused file name and wait time are spelled out as empty and zero, so that the result can be
// compared with a parsed step as a whole.
ScriptStep Press(uint8_t make, bool extended = false) {
  return ScriptStep{ScriptStep::Press, KeyCode{make, extended}, "", 0};
}

TEST(KeyScript, NamesLettersDigitsAndRawCodesBecomeMakeCodes) {
  struct Case {
    const char* token = nullptr;
    ScriptStep step;
  };
  // Letter case does not matter in names, letters or hex digits: "Q", "enter" and "0x7f" are taken
  // as readily as "a", "Enter" and "0x2A". The codes follow the keyboard's layout, not the
  // alphabet or the numbers: "1" is 02h but "0" is 0Bh, and F11 jumps from F10's 44h to 57h.
  const Case cases[] = {
      {"Esc", Press(0x01)},
      {"Enter", Press(0x1C)},
      {"Space", Press(0x39)},
      {"Backspace", Press(0x0E)},
      {"Tab", Press(0x0F)},
      {"F1", Press(0x3B)},
      {"F9", Press(0x43)},
      {"F10", Press(0x44)},
      {"F11", Press(0x57)},
      {"F12", Press(0x58)},
      {"a", Press(0x1E)},
      {"Q", Press(0x10)},
      {"z", Press(0x2C)},
      {"1", Press(0x02)},
      {"0", Press(0x0B)},
      {"enter", Press(0x1C)},
      {"0x2A", Press(0x2A)},
      {"0x7f", Press(0x7F)},
      // The grey cursor and editing keys come with their E0h prefix.
      {"Up", Press(0x48, true)},
      {"Down", Press(0x50, true)},
      {"Left", Press(0x4B, true)},
      {"Right", Press(0x4D, true)},
      {"Home", Press(0x47, true)},
      {"End", Press(0x4F, true)},
      {"PgUp", Press(0x49, true)},
      {"PgDn", Press(0x51, true)},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps = host::ParseKeyScript(c.token);
    ASSERT_EQ(steps.size(), 1u) << c.token;
    EXPECT_EQ(steps[0], c.step) << c.token;
  }
}

TEST(KeyScript, StepsOfEveryKindInOrderAcrossBlanksAndLines) {
  // A file name cannot hold a blank: "one.png" is a token of its own, and no key.
  EXPECT_THROW(host::ParseKeyScript("shot:menu one.png"), host::KeyScriptError);
  // Spaces, tabs, line feeds and carriage returns all part tokens, singly or in runs, so a script
  // saved with CR LF line ends parses the same. Blanks before the first token and after the last
  // add no steps.
  std::vector<ScriptStep> steps =
      host::ParseKeyScript("  hold:Up\trelease:0x1C\n\nshot:menu.png wait:250\r\nwait:0 Esc ");
  // A wait of 0 stays in the list as a step of its own and is not dropped as having no effect.
  std::vector<ScriptStep> expected = {
      {ScriptStep::Hold, KeyCode{0x48, true}, "", 0},
      {ScriptStep::Release, KeyCode{0x1C, false}, "", 0},
      {ScriptStep::Shot, KeyCode{}, "menu.png", 0},
      {ScriptStep::Wait, KeyCode{}, "", 250},
      {ScriptStep::Wait, KeyCode{}, "", 0},
      {ScriptStep::Press, KeyCode{0x01, false}, "", 0},
  };
  EXPECT_EQ(steps, expected);
  // Nothing but blanks is a valid script without steps, not an error.
  EXPECT_TRUE(host::ParseKeyScript(" \n\t ").empty());
}

TEST(KeyScript, UnknownTokensAreRefusedByName) {
  // Most of these miss a valid form narrowly. A raw code needs exactly two hex digits from 01h to
  // 7Fh, since bit seven marks a break code. A prefix needs something after it, a wait takes whole
  // milliseconds, and 86400001 is one more than a day holds. Commas do not part tokens, so
  // "Enter," is refused as one.
  const char* bad[] = {"Escape",
                       "F13",
                       "F0",
                       "0x00",
                       "0x80",
                       "0xFF",
                       "0x1",
                       "0x123",
                       "0xG1",
                       "hold:",
                       "hold:Nope",
                       "release:",
                       "shot:",
                       "wait:",
                       "wait:-5",
                       "wait:1.5",
                       "wait:99999999999",
                       "wait:86400001",
                       "ab",
                       "!",
                       "Enter,"};
  for (const char* token : bad) {
    // Good tokens on both sides show that the error names the offender, not the first or last
    // token of the script.
    std::string script = std::string("Enter ") + token + " Esc";
    try {
      host::ParseKeyScript(script);
      ADD_FAILURE() << "accepted " << token;
    } catch (const host::KeyScriptError& error) {
      EXPECT_EQ(error.Token(), token);
      EXPECT_NE(std::string(error.what()).find(std::string("'") + token + "'"), std::string::npos)
          << error.what();
    }
  }
}

TEST(KeyScript, ControlBytesOfAnUnknownTokenAreShownAsEscapes) {
  try {
    // The length must be given: built from the bare literal, the string would end at the NUL byte
    // and lose the rest. The 15 bytes are "Enter " (6), the bad token (5) and " Esc" (4).
    host::ParseKeyScript(std::string("Enter a\x01\0b\x7F Esc", 15));
    ADD_FAILURE() << "accepted control bytes";
  } catch (const host::KeyScriptError& error) {
    // Token() keeps the raw bytes, the NUL among them, while what() spells them as printable
    // escapes. With the NUL left raw, what() would appear to end there as a C string.
    EXPECT_EQ(error.Token(), std::string("a\x01\0b\x7F", 5));
    EXPECT_STREQ(error.what(), "unknown key script token 'a\\x01\\x00b\\x7F'");
  }
}

// The reader takes a step from the stream only when it asks for one, so a long script is never
// held whole; the check before the run still refuses a bad token anywhere in it.
TEST(KeyScript, AStreamIsReadStepByStepAndCheckedWholeFirst) {
  auto in = std::make_unique<std::istringstream>("Enter\n  Down shot:a.png Dwon Esc");
  // Taken before the move, because the reader owns the stream afterwards. The pointer is good for
  // as long as the reader lives.
  std::istringstream* stream = in.get();
  host::KeyScriptReader reader(std::move(in));
  EXPECT_THROW(reader.CheckAll(), host::KeyScriptError);

  host::KeyScriptReader good(std::make_unique<std::istringstream>("Enter Down\nwait:5 Esc"));
  // CheckAll reads to the end and then goes back to the start, otherwise the first Next below
  // would find nothing left instead of Enter.
  ASSERT_TRUE(good.CheckAll());
  EXPECT_EQ(good.Next(), Press(0x1C));
  EXPECT_EQ(good.Next(), Press(0x50, true));
  EXPECT_EQ(good.Next(), (ScriptStep{ScriptStep::Wait, KeyCode{}, "", 5}));
  EXPECT_EQ(good.Next(), Press(0x01));
  EXPECT_EQ(good.Next(), std::nullopt);

  // Unchecked, the good steps before the bad token come out one by one, each read just far
  // enough to end its own token.
  stream->clear();
  // The failed check stopped somewhere past the good steps. The state is cleared first because
  // seekg does not move a stream whose fail bit is set.
  stream->seekg(0);
  EXPECT_EQ(reader.Next(), Press(0x1C));
  // "Enter" is five bytes and the line feed that ends it is the sixth. The two blanks before
  // "Down" are still unread, so the reader has not looked ahead to the next token.
  EXPECT_EQ(stream->tellg(), 6);
  EXPECT_EQ(reader.Next(), Press(0x50, true));
  EXPECT_EQ(reader.Next()->ShotFile, "a.png");
  EXPECT_THROW(reader.Next(), host::KeyScriptError);
}

TEST(KeyScript, AFileIsReadThroughTheBufferAcrossRefillsAndCheckedWholeBeforeItsFirstStep) {
  testing_support::TempDir dir;
  std::string text;
  const int keys = 40000;  // some times the stream's buffer
  // 20000 times "Enter " and 20000 times "Esc\n" make 200000 bytes. Tokens of unequal length fall
  // at shifting places against the buffer's edges, so some may be split by a refill.
  for (int i = 0; i < keys; ++i) text += i % 2 == 0 ? "Enter " : "Esc\n";
  // No blank follows the last token, so the end of the file has to end it.
  dir.WriteFile("keys.txt", text + "shot:end.png");
  std::string error;
  std::unique_ptr<std::istream> in = host::OpenKeyScriptFile(dir.Path() / "keys.txt", error);
  ASSERT_NE(in, nullptr) << error;
  host::KeyScriptReader reader(std::move(in));
  ASSERT_TRUE(reader.CheckAll());
  int steps = 0;
  std::optional<ScriptStep> last;
  for (std::optional<ScriptStep> step = reader.Next(); step; step = reader.Next()) {
    // The step after the last key is the shot. It is compared with itself here, which passes, and
    // is checked through last once the loop is done.
    EXPECT_EQ(*step, steps < keys ? Press(steps % 2 == 0 ? 0x1C : 0x01) : *step) << steps;
    last = step;
    ++steps;
  }
  EXPECT_EQ(steps, keys + 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->ShotFile, "end.png");
}

// Setting bit seven adds 80h: 1Ch becomes 9Ch and 48h becomes C8h. The E0h prefix is sent again
// unchanged before the break code.
TEST(KeyCodes, BreakCodesSetBitSevenAndKeepThePrefix) {
  EXPECT_EQ(host::MakeBytes(KeyCode{0x1C, false}), (std::vector<uint8_t>{0x1C}));
  EXPECT_EQ(host::BreakBytes(KeyCode{0x1C, false}), (std::vector<uint8_t>{0x9C}));
  EXPECT_EQ(host::MakeBytes(KeyCode{0x48, true}), (std::vector<uint8_t>{0xE0, 0x48}));
  EXPECT_EQ(host::BreakBytes(KeyCode{0x48, true}), (std::vector<uint8_t>{0xE0, 0xC8}));
}

TEST(KeyCodes, UsbUsagesMapToSetOneCodes) {
  struct Case {
    int usage = 0;
    const char* key = nullptr;
    KeyCode code;
  };
  // Some pairs differ by the prefix alone: Home and keypad 7 are both 47h, Return and keypad Enter
  // both 1Ch, left and right Ctrl both 1Dh. The Shift keys instead have two separate codes,
  // neither with a prefix.
  const Case cases[] = {
      {0x04, "A", {0x1E, false}},           {0x1D, "Z", {0x2C, false}},
      {0x1E, "1", {0x02, false}},           {0x27, "0", {0x0B, false}},
      {0x28, "Return", {0x1C, false}},      {0x29, "Escape", {0x01, false}},
      {0x2A, "Backspace", {0x0E, false}},   {0x2B, "Tab", {0x0F, false}},
      {0x2C, "Space", {0x39, false}},       {0x3A, "F1", {0x3B, false}},
      {0x43, "F10", {0x44, false}},         {0x44, "F11", {0x57, false}},
      {0x45, "F12", {0x58, false}},         {0x49, "Insert", {0x52, true}},
      {0x4A, "Home", {0x47, true}},         {0x4B, "Page Up", {0x49, true}},
      {0x4C, "Delete", {0x53, true}},       {0x4D, "End", {0x4F, true}},
      {0x4E, "Page Down", {0x51, true}},    {0x4F, "Right", {0x4D, true}},
      {0x50, "Left", {0x4B, true}},         {0x51, "Down", {0x50, true}},
      {0x52, "Up", {0x48, true}},           {0x54, "keypad /", {0x35, true}},
      {0x58, "keypad Enter", {0x1C, true}}, {0x5F, "keypad 7", {0x47, false}},
      {0x60, "keypad 8", {0x48, false}},    {0x62, "keypad 0", {0x52, false}},
      {0xE0, "left Ctrl", {0x1D, false}},   {0xE4, "right Ctrl", {0x1D, true}},
      {0xE2, "left Alt", {0x38, false}},    {0xE6, "right Alt", {0x38, true}},
      {0xE1, "left Shift", {0x2A, false}},  {0xE5, "right Shift", {0x36, false}},
  };
  for (const Case& c : cases) {
    std::optional<KeyCode> code = host::KeyForUsage(c.usage);
    ASSERT_TRUE(code.has_value()) << c.key;
    EXPECT_EQ(*code, c.code) << c.key;
  }
  // Print Screen and Pause have no single code (Print Screen is the host's key); unknown
  // usages have none.
  for (int usage : {0x00, 0x46, 0x48, 0x68, 0xFF, -1, 100000}) {
    // -1 and 100000 lie outside a byte, so the lookup has to cope with any int and not just with
    // usages a keyboard page could hold.
    EXPECT_FALSE(host::KeyForUsage(usage).has_value()) << usage;
  }
}

// A code of 80h or more would already have the break bit set, leaving its make and break alike.
// Usages without a mapping are passed over.
TEST(KeyCodes, EveryMappedUsageGivesAMakeCode) {
  for (int usage = 0; usage < 256; ++usage) {
    std::optional<KeyCode> code = host::KeyForUsage(usage);
    if (code) {
      EXPECT_GE(code->Make, 0x01) << usage;
      EXPECT_LE(code->Make, 0x7F) << usage;
    }
  }
}

}  // namespace
