#pragma once
// The monkey's model of the reader: which screen is showing, what is marked and how each key
// moves it, so that a random key script can be weighted to the keys each screen reads and never
// leaves the reader (Escape or Left on the issue list) before the script ends.
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace monkey {

struct EntryModel {
  bool Separator = false;
  uint8_t Kind = 0;
  uint8_t Argument = 0;
};

struct IssueModel {
  uint16_t Number = 0;
  std::vector<std::vector<EntryModel>> Menus;  // each up to its first closing entry
  uint8_t ArticleCount = 0;
};

enum class Screen { List, Menu, Article, Wave, About, Credits, Tag };
const char* ScreenName(Screen screen);

// How often each key was typed on each screen, and what was reached.
struct Coverage {
  std::map<Screen, std::map<std::string, uint64_t>> Keys;
  std::set<std::pair<uint16_t, int>> MenusOpened;     // (issue, menu)
  std::set<std::pair<uint16_t, int>> ArticlesOpened;  // (issue, article)
  uint64_t Waves = 0;
  uint64_t Rescans = 0;
};

class Monkey {
 public:
  Monkey(std::vector<IssueModel> issues, uint64_t seed);

  // The next key of the script as a key-script token; the model moves as the reader will.
  std::string NextKey();
  // Where the reader is now, in words (for naming where a run stuck).
  std::string Where() const;
  const Coverage& Counts() const { return coverage_; }

 private:
  struct OpenMenu {
    int Menu = 0;
    int Selected = 0;
  };

  std::string PickKey();
  std::string Pick(const std::vector<std::pair<const char*, int>>& weights);
  void Apply(const std::string& key);
  void ApplyOnList(const std::string& key);
  void ApplyOnMenu(const std::string& key);
  void ApplyOnArticle(const std::string& key);
  void OpenMenuNumbered(int menu);
  void ChooseEntry();
  void CloseMenu();
  void Move(int step);
  const IssueModel& Issue() const { return issues_[size_t(listTop_) + size_t(listRow_)]; }
  const std::vector<EntryModel>& Entries() const;

  std::vector<IssueModel> issues_;
  std::mt19937_64 random_;
  Coverage coverage_;
  Screen screen_ = Screen::List;
  int listTop_ = 0;
  int listRow_ = 0;
  std::vector<OpenMenu> menus_;
  int article_ = 0;
  int sequencePos_ = 0;
  std::vector<std::string> queued_;  // a wave sequence being typed, interleaved with scrolling
};

}  // namespace monkey
