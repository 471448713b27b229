/*
 * Builds a random key script for the reader while tracking in a model where those keys lead.
 * NextKey draws a key weighted for the showing screen, counts it under that screen and then
 * applies it, so the next draw already sees the new screen. The list marker decides the issue, and
 * a stack of open menus holds the path down to an article. The marker stands still while menus are
 * open, so the issue can be looked up from it at any depth. The model needs at least one issue,
 * since the marked row is used as an index.
 */
#include "monkey_model.h"

#include <algorithm>

namespace monkey {
namespace {

// Rows the list shows at once: listTop_ is the issue on the first row, listRow_ the marker's row
// from 0 to 9.
constexpr int ListRows = 10;
constexpr uint8_t SubmenuKind = 0, ArticleKind = 1, SpecialKind = 2, CloseKind = 255;
// F3 and F5 do not occur here, so either one restarts the sequence wherever it stands.
const char* const WaveKeys[10] = {"F7", "F2", "F9", "F4", "F8", "F1", "F6", "F2", "F7", "F4"};
const char* const FunctionKeys[9] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};

// Keys each screen ignores, typed now and then to show that they change nothing. Escape and
// Left are never typed on the list: they would end the reader.
const std::vector<std::pair<const char*, int>> ListKeys = {
    {"Down", 20}, {"Up", 15},    {"Home", 4},  {"End", 4},   {"PgUp", 2}, {"PgDn", 2},
    {"F12", 4},   {"Enter", 40}, {"Right", 1}, {"Space", 1}, {"a", 1},    {"F5", 1}};
const std::vector<std::pair<const char*, int>> MenuKeys = {
    {"Down", 25}, {"Up", 18},  {"Enter", 14}, {"Right", 10}, {"Esc", 7}, {"Left", 4},
    {"Home", 1},  {"PgDn", 1}, {"F12", 1},    {"Space", 1},  {"x", 1}};
// "Fn" and "Wave" are not key tokens: PickKey turns the first into one of F1 to F9 and the second
// into a whole queued sequence.
const std::vector<std::pair<const char*, int>> ArticleKeys = {
    {"Down", 25}, {"Up", 10}, {"PgDn", 12}, {"PgUp", 6}, {"Home", 3},  {"End", 3},   {"Esc", 4},
    {"Left", 2},  {"Fn", 6},  {"F10", 1},   {"F12", 1},  {"Enter", 1}, {"Right", 1}, {"Wave", 2}};
const std::vector<std::pair<const char*, int>> AnyKey = {{"Space", 3}, {"Enter", 3}, {"Esc", 2},
                                                         {"Down", 2},  {"F1", 1},    {"Left", 1}};

}  // namespace

const char* ScreenName(Screen screen) {
  switch (screen) {
    case Screen::List:
      return "list";
    case Screen::Menu:
      return "menu";
    case Screen::Article:
      return "article";
    case Screen::Wave:
      return "wave";
    case Screen::About:
      return "about";
    case Screen::Credits:
      return "credits";
    case Screen::Tag:
      return "unsupported-entry message";
  }
  return "?";
}

Monkey::Monkey(std::vector<IssueModel> issues, uint64_t seed)
    : issues_(std::move(issues)), random_(seed) {}

// Draws a number below the sum of the weights and walks the table, subtracting until it falls
// inside an entry. ListKeys sums to 95: a draw of 50 has 47 taken off by the entries before F12,
// and the 3 left is below F12's 4, so F12 is typed.
std::string Monkey::Pick(const std::vector<std::pair<const char*, int>>& weights) {
  int total = 0;
  for (const auto& [key, weight] : weights) total += weight;
  int at = int(random_() % uint64_t(total));
  for (const auto& [key, weight] : weights) {
    if (at < weight) return key;
    at -= weight;
  }
  return weights.back().first;
}

// A queued sequence goes out one key per call and takes precedence over new draws for as long as
// the article shows.
std::string Monkey::PickKey() {
  if (screen_ == Screen::Article && !queued_.empty()) {
    std::string key = queued_.front();
    queued_.erase(queued_.begin());
    return key;
  }
  queued_.clear();
  switch (screen_) {
    case Screen::List:
      return Pick(ListKeys);
    case Screen::Menu:
      return Pick(MenuKeys);
    case Screen::Article:
      break;
    default:
      return Pick(AnyKey);
  }
  std::string key = Pick(ArticleKeys);
  if (key == "Fn") return FunctionKeys[random_() % 9];
  if (key != "Wave") return key;
  // The hidden sequence, now and then with scrolling keys in between.
  for (const char* wave : WaveKeys) {
    // Down and PgUp are not function keys, so they leave the sequence position alone.
    if (random_() % 4 == 0) queued_.push_back(random_() % 2 ? "Down" : "PgUp");
    queued_.push_back(wave);
  }
  // The queue now holds at least the ten sequence keys, so this call returns its front without
  // drawing again.
  return PickKey();
}

std::string Monkey::NextKey() {
  std::string key = PickKey();
  // Counted before Apply, which may change screen_ and would file the key under the screen it
  // leads to.
  ++coverage_.Keys[screen_][key];
  Apply(key);
  return key;
}

void Monkey::Apply(const std::string& key) {
  switch (screen_) {
    case Screen::List:
      ApplyOnList(key);
      break;
    case Screen::Menu:
      ApplyOnMenu(key);
      break;
    case Screen::Wave:  // the key that ends the wave is read by the viewer as well
      screen_ = Screen::Article;
      ApplyOnArticle(key);
      break;
    case Screen::Article:
      ApplyOnArticle(key);
      break;
    default:  // the about box, the credits and the message take any one key
      screen_ = Screen::Menu;
      break;
  }
}

// Keeps listTop_ + listRow_ within the issues. Up and Down move the marker first and shift the
// window only from its first or last row.
void Monkey::ApplyOnList(const std::string& key) {
  const int count = int(issues_.size());
  const int selected = listTop_ + listRow_;
  if (key == "Up" && selected > 0) {
    listRow_ == 0 ? --listTop_ : --listRow_;
  } else if (key == "Down" && selected < count - 1) {
    listRow_ == ListRows - 1 ? ++listTop_ : ++listRow_;
  } else if (key == "Home") {
    listRow_ = 0;
  } else if (key == "End") {
    // End stops at the last issue in the window: with 13 issues and the top at 5, the marker goes
    // to row 7.
    listRow_ = listTop_ + ListRows > count ? count - listTop_ - 1 : ListRows - 1;
  } else if (key == "PgUp" && listTop_ >= ListRows) {
    // Pages move by ten whole rows, so a window whose top is at 7 ignores PgUp.
    listTop_ -= ListRows;
    listRow_ = 0;
  } else if (key == "PgDn" && listTop_ + ListRows < count) {
    listTop_ += ListRows;
    listRow_ = 0;
  } else if (key == "F12") {
    listTop_ = listRow_ = 0;
    ++coverage_.Rescans;
  } else if (key == "Enter") {
    menus_.clear();
    OpenMenuNumbered(0);
  }
}

const std::vector<EntryModel>& Monkey::Entries() const {
  return Issue().Menus[size_t(menus_.back().Menu)];
}

// Pushes a menu on top of the open ones and marks its first entry. If that is a separator the mark
// steps backwards, wrapping to the last entry, so a menu needs at least one entry that is not a
// separator.
void Monkey::OpenMenuNumbered(int menu) {
  menus_.push_back(OpenMenu{menu, 0});
  coverage_.MenusOpened.insert({Issue().Number, menu});
  screen_ = Screen::Menu;
  const std::vector<EntryModel>& entries = Entries();
  int count = int(entries.size());
  int& selected = menus_.back().Selected;
  while (entries[size_t(selected)].Separator) selected = (selected + count - 1) % count;
}

void Monkey::Move(int step) {
  const std::vector<EntryModel>& entries = Entries();
  int count = int(entries.size());
  int& selected = menus_.back().Selected;
  do {
    // Adding count keeps the remainder from going negative: from entry 0 of 5, a step of -1 gives
    // 4.
    selected = (selected + step + count) % count;
  } while (entries[size_t(selected)].Separator);
}

// The menu below keeps its own Selected, so its mark is where it was; with none left the list
// shows again.
void Monkey::CloseMenu() {
  menus_.pop_back();
  screen_ = menus_.empty() ? Screen::List : Screen::Menu;
}

void Monkey::ChooseEntry() {
  // This refers into issues_, not menus_, so it stays valid when opening a submenu grows the
  // stack.
  const EntryModel& entry = Entries()[size_t(menus_.back().Selected)];
  switch (entry.Kind) {
    case SubmenuKind:
      OpenMenuNumbered(entry.Argument);
      break;
    case ArticleKind:
      screen_ = Screen::Article;
      article_ = entry.Argument;
      sequencePos_ = 0;
      coverage_.ArticlesOpened.insert({Issue().Number, article_});
      break;
    case SpecialKind:
      // Other arguments leave the menu showing.
      if (entry.Argument == 0) screen_ = Screen::Credits;
      if (entry.Argument == 1) screen_ = Screen::About;
      break;
    case CloseKind:
      CloseMenu();
      break;
    default:
      screen_ = Screen::Tag;
  }
}

void Monkey::ApplyOnMenu(const std::string& key) {
  if (key == "Up") {
    Move(-1);
  } else if (key == "Down") {
    Move(1);
  } else if (key == "Enter" || key == "Right") {
    ChooseEntry();
  } else if (key == "Esc" || key == "Left") {
    CloseMenu();
  }
}

void Monkey::ApplyOnArticle(const std::string& key) {
  if (key == "Esc" || key == "Left") {
    screen_ = Screen::Menu;
    return;
  }
  // The std::string on the right makes this compare text, not pointers.
  const char* const* f = std::find(std::begin(FunctionKeys), std::end(FunctionKeys), key);
  if (f == std::end(FunctionKeys)) return;
  // A wrong function key resets the position and is not tried again as a first key: F7 typed twice
  // leaves it at 0, not 1.
  if (key != WaveKeys[sequencePos_]) {
    sequencePos_ = 0;
  } else if (sequencePos_ < 9) {
    ++sequencePos_;
  } else {
    sequencePos_ = 0;
    screen_ = Screen::Wave;
    ++coverage_.Waves;
  }
}

std::string Monkey::Where() const {
  std::string where = ScreenName(screen_);
  if (screen_ == Screen::List) {
    return where + ", issue " +
           std::to_string(issues_[size_t(listTop_) + size_t(listRow_)].Number) + " marked";
  }
  where += " of issue " + std::to_string(Issue().Number) + ", menus";
  for (const OpenMenu& menu : menus_) {
    where.append(" ").append(std::to_string(menu.Menu));
    where += "(entry " + std::to_string(menu.Selected) + ")";
  }
  if (screen_ == Screen::Article || screen_ == Screen::Wave) {
    where += ", article " + std::to_string(article_);
  }
  return where;
}

}  // namespace monkey
