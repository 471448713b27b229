#pragma once
// Keys as the PC keyboard sends them: scan code set 1. A key's make code (01h to 7Fh) is sent
// when it goes down and again on every typematic repeat; its break code (the make code with
// bit 7 set) when it goes up. The grey cursor and editing keys send an E0h prefix first.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

inline constexpr uint8_t ExtendedPrefix = 0xE0;

struct KeyCode {
  uint8_t Make = 0;
  bool Extended = false;  // sent with the E0h prefix
  bool operator==(const KeyCode&) const = default;
};

std::vector<uint8_t> MakeBytes(KeyCode key);
std::vector<uint8_t> BreakBytes(KeyCode key);

// The key of a key-script name: Esc Enter Space Up Down Left Right Home End PgUp PgDn F1-F12
// Backspace Tab, a letter or a digit (US layout). Names are not case-sensitive.
std::optional<KeyCode> KeyByName(std::string_view name);

// The key of a USB HID keyboard usage (the numbering of SDL's scancodes), or none for keys the
// keyboard has no single set-1 code for (Print Screen, Pause) and for usages it lacks.
std::optional<KeyCode> KeyForUsage(int usage);

}  // namespace host
