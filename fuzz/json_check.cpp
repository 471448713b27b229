/*
 * Checks text by scanning it once, without decoding it into values or building a tree. The JSON
 * side is a recursive descent parser whose methods share one offset: each expects it on the first
 * byte of its construct and, on success, leaves it just past the last. A failing method records
 * its message and returns false, which its callers hand up at once. Strings go through the same
 * sequence check as the plain UTF-8 test, so both agree on what is well-formed.
 */
#include "json_check.h"

#include <cstdint>

namespace fuzz_support {
namespace {

// The length of the well-formed sequence at TEXT[AT], 0 when none starts there.
size_t SequenceAt(std::string_view text, size_t at) {
  // Plain char may be signed; without the cast a lead such as 0xE2 could compare as negative and
  // pass for ASCII.
  auto byte = [&](size_t i) { return uint8_t(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80;  // the range the second byte must fall in
  uint8_t high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms. A stray continuation
  // byte (0x80 to 0xBF) matches no branch and gives 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise run past the end on a cut-off
  // sequence.
  if (at + length > text.size()) return 0;
  // Example: ED A0 80 would encode the surrogate U+D800; its second byte A0 is above the 9F
  // allowed after ED, so the result is 0.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  bool Parse(std::string& error) {
    Space();
    bool ok = Value(0);
    Space();
    // Checked only after a good value, so that an earlier message is not overwritten.
    if (ok && !AtEnd()) ok = Fail("text after the value");
    if (!ok) error = error_ + " at offset " + std::to_string(at_);
    return ok;
  }

 private:
  // Deeper nesting than the toolkit ever writes is refused rather than recursed into.
  static constexpr int MaxDepth = 256;

  bool Fail(const char* what) {
    error_ = what;
    return false;
  }
  bool AtEnd() const { return at_ >= text_.size(); }
  // The zero returned at the end matches nothing in the grammar, so most callers need no end check
  // of their own. A real zero byte looks the same, which is why String asks AtEnd first.
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  void Space() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("not a value");
    at_ += word.size();
    return true;
  }

  bool Value(int depth) {
    // The outermost value has depth 0, so 257 arrays inside one another pass and a 258th is
    // refused.
    if (depth > MaxDepth) return Fail("nested too deep");
    switch (Peek()) {
      case '{':
        return Object(depth);
      case '[':
        return Array(depth);
      case '"':
        return String();
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        // Also reached at the end of the text and on any stray character, which Number refuses as
        // "not a value".
        return Number();
    }
  }

  bool Object(int depth) {
    ++at_;
    Space();
    if (Peek() == '}') return ++at_, true;
    for (;;) {
      // Reached again after each comma, so a trailing comma as in {"a":1,} fails here.
      if (Peek() != '"') return Fail("a member name must be a string");
      if (!String()) return false;
      Space();
      if (Peek() != ':') return Fail("':' expected");
      ++at_;
      Space();
      if (!Value(depth + 1)) return false;
      Space();
      if (Peek() == '}') return ++at_, true;
      if (Peek() != ',') return Fail("',' or '}' expected");
      ++at_;
      Space();
    }
  }

  bool Array(int depth) {
    ++at_;
    Space();
    if (Peek() == ']') return ++at_, true;
    for (;;) {
      if (!Value(depth + 1)) return false;
      Space();
      if (Peek() == ']') return ++at_, true;
      if (Peek() != ',') return Fail("',' or ']' expected");
      ++at_;
      Space();
    }
  }

  bool Digits() {
    size_t start = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > start;
  }

  bool Number() {
    if (Peek() == '-') ++at_;
    // A leading zero stands alone: in "01" the number ends after the 0, and the caller refuses the
    // 1.
    if (Peek() == '0') {
      ++at_;
    } else if (!Digits()) {
      return Fail("not a value");
    }
    if (Peek() == '.') {
      ++at_;
      if (!Digits()) return Fail("digits expected after '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!Digits()) return Fail("digits expected in the exponent");
    }
    return true;
  }

  // Four hex digits after "\u".
  bool Hex(unsigned& code) {
    code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      char c = Peek();
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = unsigned(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = unsigned(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = unsigned(c - 'A' + 10);
      } else {
        return Fail("four hex digits expected after \\u");
      }
      code = code * 16 + digit;
    }
    return true;
  }

  bool Escape() {
    ++at_;  // the backslash
    char c = Peek();
    if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' ||
        c == 't') {
      ++at_;
      return true;
    }
    if (c != 'u') return Fail("unknown escape");
    ++at_;
    unsigned code = 0;
    if (!Hex(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return Fail("a low surrogate alone");
    if (code < 0xD800 || code > 0xDBFF) return true;
    if (text_.substr(at_, 2) != "\\u") return Fail("a high surrogate alone");
    at_ += 2;
    if (!Hex(code)) return false;
    if (code < 0xDC00 || code > 0xDFFF) return Fail("a high surrogate alone");
    return true;
  }

  bool String() {
    ++at_;  // the opening quote
    for (;;) {
      if (AtEnd()) return Fail("the string does not end");
      uint8_t c = uint8_t(Peek());
      if (c == '"') return ++at_, true;
      if (c < 0x20) return Fail("a control character in a string");
      if (c == '\\') {
        if (!Escape()) return false;
        continue;
      }
      // Continuation bytes are 0x80 or above, so stepping over a whole sequence cannot skip a
      // quote or backslash.
      size_t length = SequenceAt(text_, at_);
      if (length == 0) return Fail("not UTF-8");
      at_ += length;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

bool IsUtf8(std::string_view text, size_t& where) {
  for (where = 0; where < text.size();) {
    size_t length = SequenceAt(text, where);
    // WHERE stays on the lead byte of the bad sequence, even when a later byte of it is at fault.
    if (length == 0) return false;
    where += length;
  }
  return true;
}

bool IsJson(std::string_view text, std::string& error) { return JsonParser(text).Parse(error); }

}  // namespace fuzz_support
