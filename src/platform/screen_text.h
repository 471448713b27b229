#pragma once
// What the screen says, as text: besides drawing, each of the program's screens tells the
// machine what it shows (the issue list with its marked row, a menu's entries, an article's
// page, the about box, messages), in the order a person reads it. The console carries the text
// screen's words; this carries the graphics screens' words. A host shows it in its own way:
// the web page as real text beside its canvas, for screen readers.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TextRole : uint8_t {
  Heading,   // the screen's title
  Entry,     // a row of a list or a menu
  Selected,  // the row the bar is on
  Line,      // a line of running text
  Message,   // a prompt or a message
};

struct TextItem {
  TextRole Role = TextRole::Line;
  std::string Text;  // code page 437, one line
  bool operator==(const TextItem&) const = default;
};

// The screens the program shows, by what a person does there.
enum class ScreenKind : uint8_t { None, List, Menu, Article, About, Credits };

class ScreenText {
 public:
  // The screen now shows these items. A description equal to the current one changes nothing,
  // so a host that follows Serial rebuilds its text only when the screen says something new.
  void Describe(ScreenKind kind, std::vector<TextItem> items);
  ScreenKind Kind() const { return kind_; }
  const std::vector<TextItem>& Items() const { return items_; }
  uint64_t Serial() const { return serial_; }

 private:
  ScreenKind kind_ = ScreenKind::None;
  std::vector<TextItem> items_;
  uint64_t serial_ = 0;
};

}  // namespace platform
