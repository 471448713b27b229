#include "host/key_script.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <utility>

namespace host {
namespace {

// The longest wait a script may ask for: a day, far beyond any use, and small enough that the
// virtual clock cannot overflow.
constexpr uint32_t LongestWaitMillis = 24u * 60 * 60 * 1000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The next blank-separated token of the stream; empty at its end.
std::string NextToken(std::istream& in) {
  std::string token;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (!IsBlank(char(c))) {
      token.push_back(char(c));
    } else if (!token.empty()) {
      break;
    }
  }
  return token;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// 0xNN: a raw make code, so 01h to 7Fh (00h is no key, 80h and above are break codes).
std::optional<KeyCode> RawMakeCode(std::string_view token) {
  if (token.size() != 4 || !(StartsWith(token, "0x") || StartsWith(token, "0X"))) {
    return std::nullopt;
  }
  unsigned value = 0;
  auto [end, error] = std::from_chars(token.data() + 2, token.data() + 4, value, 16);
  if (error != std::errc() || end != token.data() + 4) return std::nullopt;
  if (value == 0 || value > 0x7F) return std::nullopt;
  return KeyCode{uint8_t(value), false};
}

std::optional<KeyCode> KeyOf(std::string_view token) {
  if (std::optional<KeyCode> raw = RawMakeCode(token)) return raw;
  return KeyByName(token);
}

std::optional<uint32_t> Millis(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value > LongestWaitMillis) return std::nullopt;
  return value;
}

ScriptStep ParseToken(std::string_view token) {
  ScriptStep step;
  std::optional<KeyCode> key;
  if (StartsWith(token, "hold:")) {
    step.Action = ScriptStep::Hold;
    key = KeyOf(token.substr(5));
  } else if (StartsWith(token, "release:")) {
    step.Action = ScriptStep::Release;
    key = KeyOf(token.substr(8));
  } else if (StartsWith(token, "shot:")) {
    step.Action = ScriptStep::Shot;
    step.ShotFile = std::string(token.substr(5));
    if (step.ShotFile.empty()) throw KeyScriptError(std::string(token));
    return step;
  } else if (StartsWith(token, "wait:")) {
    step.Action = ScriptStep::Wait;
    std::optional<uint32_t> millis = Millis(token.substr(5));
    if (!millis) throw KeyScriptError(std::string(token));
    step.WaitMillis = *millis;
    return step;
  } else {
    key = KeyOf(token);
  }
  if (!key) throw KeyScriptError(std::string(token));
  step.Key = *key;
  return step;
}

}  // namespace

KeyScriptError::KeyScriptError(const std::string& token)
    : std::runtime_error("unknown key script token '" + token + "'"), token_(token) {}

KeyScriptReader::KeyScriptReader(std::unique_ptr<std::istream> in) : in_(std::move(in)) {}

std::optional<ScriptStep> KeyScriptReader::Next() {
  std::string token = NextToken(*in_);
  if (token.empty()) return std::nullopt;
  return ParseToken(token);
}

bool KeyScriptReader::CheckAll() {
  for (std::string token = NextToken(*in_); !token.empty(); token = NextToken(*in_)) {
    ParseToken(token);
  }
  in_->clear();
  in_->seekg(0);
  return !in_->fail();
}

std::vector<ScriptStep> ParseKeyScript(std::string_view text) {
  KeyScriptReader reader(std::make_unique<std::istringstream>(std::string(text)));
  std::vector<ScriptStep> steps;
  while (std::optional<ScriptStep> step = reader.Next()) steps.push_back(std::move(*step));
  return steps;
}

}  // namespace host
