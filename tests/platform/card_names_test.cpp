// The video cards are listed once, by the platform (CardProfiles). The host and the fuzz target
// take that list; the documents and the tables that must name every card by hand are held to
// it here, so that a card added, renamed or dropped cannot leave one of them behind.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/video_card.h"

namespace {

// Where a file names the cards: the stretch from Start up to and including End, and the
// pattern whose first group is one name in it.
struct CardList {
  const char* File;  // below the source tree
  const char* Start;
  const char* End;
  const char* Name;
  bool NamesDefault = true;  // false: it lists only the cards besides the default
};

// Names in markup (`vbe2`, .B vbe2) and in prose lists ("(vbe12, vbe3, split, or vbe2-1mb, a
// card ...").
constexpr const char* Backticked = "`([a-z][a-z0-9-]*)`";
constexpr const char* ManPageWord = "\n\\.BR? ([a-z][a-z0-9\\\\-]*)";
constexpr const char* ListItem = "(?:\\(|: |, |or )([a-z][a-z0-9-]*)(?=,|\\)|\\\\\\))";
constexpr const char* TableRow = "\\{\"([a-z][a-z0-9-]*)\"";

const std::vector<CardList>& CardLists() {
  static const std::vector<CardList> lists = {
      {"README.md", "`--card NAME`", "\n", Backticked},
      {"dist/man/marziplex.6", ".BI \\-\\-card", "\n.TP", ManPageWord},
      {"demo/issue001/modes.txt", "--card picks", ")", ListItem, false},
      {"tests/web/browser_test.mjs", "(known: ", ")/", ListItem},
      {"tests/platform/video_card_test.cpp", "& Profiles() {", "};", TableRow},
      {"tests/screen/screen_machine.h", "& CardCases() {", "};", TableRow},
  };
  return lists;
}

std::string SourceText(const std::string& file) {
  std::ifstream in(std::string(MARZIPLEX_SOURCE_DIR) + "/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> NamesIn(const std::string& stretch, const char* pattern) {
  std::set<std::string> names;
  const std::regex name(pattern);
  for (auto it = std::sregex_iterator(stretch.begin(), stretch.end(), name);
       it != std::sregex_iterator(); ++it) {
    // The manual page escapes its hyphens: "vbe2\-1mb".
    names.insert(std::regex_replace((*it)[1].str(), std::regex("\\\\-"), "-"));
  }
  return names;
}

std::set<std::string> PlatformCards(bool withDefault) {
  std::set<std::string> names;
  for (const platform::CardProfile& profile : platform::CardProfiles()) {
    if (withDefault || profile.Name != platform::DefaultCardName) {
      names.emplace(profile.Name);
    }
  }
  return names;
}

// The names one side has and the other lacks, for the message.
std::string Without(const std::set<std::string>& these, const std::set<std::string>& those) {
  std::string names;
  for (const std::string& name : these) {
    if (those.count(name) == 0) names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

TEST(CardNames, TheDefaultIsTheFirstProfile) {
  ASSERT_FALSE(platform::CardProfiles().empty());
  EXPECT_EQ(platform::CardProfiles().front().Name, platform::DefaultCardName);
  EXPECT_EQ(platform::MachineConfig().Card, platform::DefaultCardName);
}

// The page passes its card to the reader, the default unless the address names one.
TEST(CardNames, TheWebPageStartsOnTheDefaultCard) {
  const std::string page = SourceText("web/reader.js");
  const std::regex cardDefault(R"re(params\.get\("card"\) \|\| "([^"]*)")re");
  std::smatch found;
  std::regex_search(page, found, cardDefault);
  ASSERT_FALSE(found.empty()) << "web/reader.js: no default for the card parameter";
  EXPECT_EQ(found[1].str(), platform::DefaultCardName) << "web/reader.js";
}

TEST(CardNames, EveryListNamesThePlatformsCards) {
  for (const CardList& list : CardLists()) {
    SCOPED_TRACE(list.File);
    const std::string text = SourceText(list.File);
    ASSERT_FALSE(text.empty()) << list.File << ": not found below " << MARZIPLEX_SOURCE_DIR;
    const size_t start = text.find(list.Start);
    ASSERT_NE(start, std::string::npos) << list.File << ": no \"" << list.Start << "\"";
    const size_t end = text.find(list.End, start + std::string(list.Start).size());
    ASSERT_NE(end, std::string::npos) << list.File << ": no \"" << list.End << "\" after it";
    const std::set<std::string> named =
        NamesIn(text.substr(start, end + std::string(list.End).size() - start), list.Name);
    const std::set<std::string> cards = PlatformCards(list.NamesDefault);
    EXPECT_EQ(Without(cards, named), "") << list.File << " lacks these cards";
    EXPECT_EQ(Without(named, cards), "") << list.File << " names cards the platform lacks";
  }
}

}  // namespace
