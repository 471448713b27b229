#pragma once
// The key script of a headless run: what to type, when to take a picture of the screen and how
// long to let time pass, one blank-separated token per step.
//
//   Esc Enter Space Up Down Left Right Home End PgUp PgDn F1..F12 Backspace Tab, a letter or a
//   digit, or 0xNN (a raw make code 01..7F): the key is pressed and then released;
//   hold:KEY    the key goes down and stays down;
//   release:KEY the key comes up;
//   shot:FILE   the screen as it stands is written to FILE as a PNG;
//   wait:MS     MS milliseconds pass before the next step.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_codes.h"

namespace host {

struct ScriptStep {
  enum Kind { Press, Hold, Release, Shot, Wait };
  Kind Action = Press;
  KeyCode Key;              // Press, Hold, Release
  std::string ShotFile;     // Shot
  uint32_t WaitMillis = 0;  // Wait
  bool operator==(const ScriptStep&) const = default;
};

// A token the script does not know; what() names it.
class KeyScriptError : public std::runtime_error {
 public:
  explicit KeyScriptError(const std::string& token);
  const std::string& Token() const { return token_; }

 private:
  std::string token_;
};

// A key script read one token at a time, so that a script of millions of keys costs the
// memory of one token, not of its steps. Blanks (spaces, tabs, line ends) separate the tokens.
class KeyScriptReader {
 public:
  explicit KeyScriptReader(std::unique_ptr<std::istream> in);
  // The next step, or none at the end of the script. Throws KeyScriptError on a token it does
  // not know.
  std::optional<ScriptStep> Next();
  // Reads the whole script once, checking every token (throws KeyScriptError on the first it
  // does not know), and starts again from the beginning; false when the stream cannot be read
  // again. So a bad script is refused before the reader starts.
  bool CheckAll();

 private:
  std::unique_ptr<std::istream> in_;
};

// The most a key script file may hold: some ten million keys, far beyond any session, and a
// bound on what a run reads.
inline constexpr uint64_t KeyScriptSizeLimit = uint64_t(64) << 20;
// The longest token a script may hold: shot: and the longest path the system takes.
inline constexpr size_t KeyScriptTokenLimit = 5 + 4096;

// The key script file at PATH as a stream, read as the run goes on through the descriptor that
// was checked, and no further than the size it had then; or none, with the reason in ERROR,
// when it cannot be opened, is not a regular file (a FIFO would hold the start, a device such as
// /dev/zero never ends) or is larger than KeyScriptSizeLimit.
std::unique_ptr<std::istream> OpenKeyScriptFile(const std::filesystem::path& path,
                                                std::string& error);

// The steps of a whole script held in memory. Throws KeyScriptError on the first token it
// does not know.
std::vector<ScriptStep> ParseKeyScript(std::string_view text);

}  // namespace host
