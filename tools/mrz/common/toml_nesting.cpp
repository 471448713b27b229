#include "tools/mrz/common/toml_nesting.h"

#include <algorithm>
#include <string>

#include "tools/mrz/common/input_error.h"

namespace mrz {
namespace {

struct Place {
  size_t Line = 1;
  size_t Column = 1;
};

bool IsBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One pass over the text, knowing just enough TOML to tell keys, brackets, strings and comments
// apart. Whatever else is wrong with the text is left for the library to report.
class NestingScan {
 public:
  NestingScan(std::string_view text, const std::filesystem::path& file)
      : text_(text), file_(file) {}

  void Run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '#') {
        SkipComment();
      } else if (c == '"' || c == '\'') {
        KeyPart();
        SkipString(c);
        lineStart_ = false;
      } else {
        Token(c);
        Advance(1);
      }
    }
  }

 private:
  enum class Header { None, Open, Closed };

  void Token(char c) {
    if (c == '.') {
      Dot();
    } else if (IsBareKeyChar(c)) {
      KeyPart();
    } else if (!IsBlank(c)) {
      parts_ = 0;
      if (c == '[' || c == '{') Open(c);
      if (c == ']' || c == '}') Close();
      if (c == '\n') {
        lineStart_ = true;
        header_ = Header::None;
        return;
      }
    }
    if (!IsBlank(c) && c != '\r') lineStart_ = false;
  }

  // A bare name or a quoted string: the first part of a key, or the next one after a dot.
  void KeyPart() {
    if (parts_ == 0) {
      parts_ = 1;
      keyStart_ = place_;
    }
  }

  void Dot() {
    KeyPart();
    if (++parts_ > MaxKeyParts) {
      Fail(keyStart_, "a dotted key or table name with more than " + std::to_string(MaxKeyParts) +
                          " parts; it may have 1 to " + std::to_string(MaxKeyParts));
    }
  }

  // A table's name ([name], [[name]]) starts a line outside any value; any other bracket opens
  // an array or an inline table.
  void Open(char c) {
    if (c == '[' && depth_ == 0 && (lineStart_ || header_ == Header::Open)) {
      header_ = Header::Open;
      return;
    }
    if (++depth_ > MaxValueNesting) {
      Fail(place_, "arrays and inline tables nested more than " + std::to_string(MaxValueNesting) +
                       " deep; they may nest up to " + std::to_string(MaxValueNesting) + " deep");
    }
  }

  void Close() {
    if (depth_ == 0) {
      if (header_ == Header::Open) header_ = Header::Closed;
      return;
    }
    --depth_;
  }

  void SkipComment() {
    while (pos_ < text_.size() && text_[pos_] != '\n') Advance(1);
  }

  // From the opening quote to just past the closing one, or to the end of the line for a
  // one-line string left open (the library reports it).
  void SkipString(char quote) {
    const std::string triple(3, quote);
    const bool escapes = quote == '"';
    if (text_.substr(pos_, 3) == triple) {
      Advance(3);
      SkipMultiLine(quote, escapes);
      return;
    }
    Advance(1);
    while (pos_ < text_.size() && text_[pos_] != '\n') {
      char c = text_[pos_];
      Advance(1);
      if (c == quote) return;
      if (escapes && c == '\\' && pos_ < text_.size() && text_[pos_] != '\n') Advance(1);
    }
  }

  void SkipMultiLine(char quote, bool escapes) {
    const std::string triple(3, quote);
    while (pos_ < text_.size()) {
      if (escapes && text_[pos_] == '\\') {
        Advance(std::min<size_t>(2, text_.size() - pos_));
      } else if (text_.substr(pos_, 3) == triple) {
        // Up to two quotes before the closing three belong to the string.
        size_t run = 3;
        while (run < 5 && pos_ + run < text_.size() && text_[pos_ + run] == quote) ++run;
        Advance(run);
        return;
      } else {
        Advance(1);
      }
    }
  }

  // Columns count characters, as an editor shows them, not the bytes of UTF-8.
  void Advance(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      auto byte = static_cast<unsigned char>(text_[pos_++]);
      if (byte == '\n') {
        ++place_.Line;
        place_.Column = 1;
      } else if ((byte & 0xC0) != 0x80) {
        ++place_.Column;
      }
    }
  }

  [[noreturn]] void Fail(const Place& at, const std::string& what) const {
    throw InputError(file_.string() + ":" + std::to_string(at.Line) + ":" +
                     std::to_string(at.Column) + ": " + what);
  }

  std::string_view text_;
  const std::filesystem::path& file_;
  size_t pos_ = 0;
  Place place_;
  Place keyStart_;
  size_t parts_ = 0;  // of the key being read; 0 between keys
  size_t depth_ = 0;  // of the arrays and inline tables open here
  bool lineStart_ = true;
  Header header_ = Header::None;
};

}  // namespace

void RefuseDeepNesting(std::string_view text, const std::filesystem::path& file) {
  NestingScan(text, file).Run();
}

}  // namespace mrz
