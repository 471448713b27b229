#include "host/key_codes.h"

#include <array>
#include <cctype>
#include <string>

namespace host {
namespace {

constexpr KeyCode Plain(uint8_t make) { return KeyCode{make, false}; }
constexpr KeyCode Grey(uint8_t make) { return KeyCode{make, true}; }

// USB HID usages 04h to 1Dh are the letters A to Z; their set-1 codes follow the rows of the
// keyboard, not the alphabet.
constexpr std::array<uint8_t, 26> LetterCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Digits 1 to 9 then 0, in usage order and in set-1 order alike.
constexpr std::array<uint8_t, 10> DigitCodes = {0x02, 0x03, 0x04, 0x05, 0x06,
                                                0x07, 0x08, 0x09, 0x0A, 0x0B};

struct UsageEntry {
  int Usage = 0;
  KeyCode Key;
};

// Everything but the letters and digits, by USB HID usage.
constexpr UsageEntry OtherUsages[] = {
    {0x28, Plain(0x1C)},  // Return
    {0x29, Plain(0x01)},  // Escape
    {0x2A, Plain(0x0E)},  // Backspace
    {0x2B, Plain(0x0F)},  // Tab
    {0x2C, Plain(0x39)},  // Space
    {0x2D, Plain(0x0C)},  // - _
    {0x2E, Plain(0x0D)},  // = +
    {0x2F, Plain(0x1A)},  // [ {
    {0x30, Plain(0x1B)},  // ] }
    {0x31, Plain(0x2B)},  // backslash
    {0x32, Plain(0x2B)},  // the ISO key beside Enter sits where backslash is
    {0x33, Plain(0x27)},  // ;
    {0x34, Plain(0x28)},  // '
    {0x35, Plain(0x29)},  // `
    {0x36, Plain(0x33)},  // ,
    {0x37, Plain(0x34)},  // .
    {0x38, Plain(0x35)},  // /
    {0x39, Plain(0x3A)},  // Caps Lock
    {0x3A, Plain(0x3B)}, {0x3B, Plain(0x3C)}, {0x3C, Plain(0x3D)}, {0x3D, Plain(0x3E)},
    {0x3E, Plain(0x3F)}, {0x3F, Plain(0x40)}, {0x40, Plain(0x41)}, {0x41, Plain(0x42)},
    {0x42, Plain(0x43)}, {0x43, Plain(0x44)},  // F1 to F10
    {0x44, Plain(0x57)},                       // F11
    {0x45, Plain(0x58)},                       // F12
    {0x47, Plain(0x46)},                       // Scroll Lock
    {0x49, Grey(0x52)},                        // Insert
    {0x4A, Grey(0x47)},                        // Home
    {0x4B, Grey(0x49)},                        // Page Up
    {0x4C, Grey(0x53)},                        // Delete
    {0x4D, Grey(0x4F)},                        // End
    {0x4E, Grey(0x51)},                        // Page Down
    {0x4F, Grey(0x4D)},                        // Right
    {0x50, Grey(0x4B)},                        // Left
    {0x51, Grey(0x50)},                        // Down
    {0x52, Grey(0x48)},                        // Up
    {0x53, Plain(0x45)},                       // Num Lock
    {0x54, Grey(0x35)},                        // keypad /
    {0x55, Plain(0x37)},                       // keypad *
    {0x56, Plain(0x4A)},                       // keypad -
    {0x57, Plain(0x4E)},                       // keypad +
    {0x58, Grey(0x1C)},                        // keypad Enter
    {0x59, Plain(0x4F)}, {0x5A, Plain(0x50)}, {0x5B, Plain(0x51)}, {0x5C, Plain(0x4B)},
    {0x5D, Plain(0x4C)}, {0x5E, Plain(0x4D)}, {0x5F, Plain(0x47)}, {0x60, Plain(0x48)},
    {0x61, Plain(0x49)}, {0x62, Plain(0x52)},  // keypad 1 to 9 and 0
    {0x63, Plain(0x53)},                       // keypad .
    {0x64, Plain(0x56)},                       // the ISO key beside left Shift
    {0x65, Grey(0x5D)},                        // Application
    {0x87, Plain(0x73)},                       // Ro
    {0x88, Plain(0x70)},                       // Katakana/Hiragana
    {0x89, Plain(0x7D)},                       // Yen
    {0x8A, Plain(0x79)},                       // Henkan
    {0x8B, Plain(0x7B)},                       // Muhenkan
    {0xE0, Plain(0x1D)},                       // left Ctrl
    {0xE1, Plain(0x2A)},                       // left Shift
    {0xE2, Plain(0x38)},                       // left Alt
    {0xE3, Grey(0x5B)},                        // left Windows
    {0xE4, Grey(0x1D)},                        // right Ctrl
    {0xE5, Plain(0x36)},                       // right Shift
    {0xE6, Grey(0x38)},                        // right Alt
    {0xE7, Grey(0x5C)},                        // right Windows
};

struct NamedKey {
  std::string_view Name;
  KeyCode Key;
};

constexpr NamedKey KeyNames[] = {
    {"esc", Plain(0x01)},       {"enter", Plain(0x1C)}, {"space", Plain(0x39)},
    {"backspace", Plain(0x0E)}, {"tab", Plain(0x0F)},   {"up", Grey(0x48)},
    {"down", Grey(0x50)},       {"left", Grey(0x4B)},   {"right", Grey(0x4D)},
    {"home", Grey(0x47)},       {"end", Grey(0x4F)},    {"pgup", Grey(0x49)},
    {"pgdn", Grey(0x51)},       {"f1", Plain(0x3B)},    {"f2", Plain(0x3C)},
    {"f3", Plain(0x3D)},        {"f4", Plain(0x3E)},    {"f5", Plain(0x3F)},
    {"f6", Plain(0x40)},        {"f7", Plain(0x41)},    {"f8", Plain(0x42)},
    {"f9", Plain(0x43)},        {"f10", Plain(0x44)},   {"f11", Plain(0x57)},
    {"f12", Plain(0x58)},
};

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

}  // namespace

std::vector<uint8_t> MakeBytes(KeyCode key) {
  if (key.Extended) return {ExtendedPrefix, key.Make};
  return {key.Make};
}

std::vector<uint8_t> BreakBytes(KeyCode key) {
  uint8_t breakCode = uint8_t(key.Make | 0x80);
  if (key.Extended) return {ExtendedPrefix, breakCode};
  return {breakCode};
}

std::optional<KeyCode> KeyByName(std::string_view name) {
  std::string lowered = Lowered(name);
  if (lowered.size() == 1) {
    char c = lowered[0];
    if (c >= 'a' && c <= 'z') return Plain(LetterCodes[size_t(c - 'a')]);
    if (c >= '1' && c <= '9') return Plain(DigitCodes[size_t(c - '1')]);
    if (c == '0') return Plain(DigitCodes[9]);
  }
  for (const NamedKey& named : KeyNames) {
    if (named.Name == lowered) return named.Key;
  }
  return std::nullopt;
}

std::optional<KeyCode> KeyForUsage(int usage) {
  if (usage >= 0x04 && usage <= 0x1D) return Plain(LetterCodes[size_t(usage - 0x04)]);
  if (usage >= 0x1E && usage <= 0x27) return Plain(DigitCodes[size_t(usage - 0x1E)]);
  for (const UsageEntry& entry : OtherUsages) {
    if (entry.Usage == usage) return entry.Key;
  }
  return std::nullopt;
}

}  // namespace host
