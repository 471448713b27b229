#pragma once
// The keys that open an article or show a menu from the reader's first screen: the page of a
// collection site feeds them to the reader for a link to that place. They follow the reader's
// own rules: the issue list in the index's order with its first row marked, each menu's mark
// where the menu opens it, separators stepped over, Up and Down round the ends.
#include <map>
#include <string>
#include <vector>

#include "tools/mrz/issue/issue_reader.h"

namespace mrz {

// Keys by their KeyboardEvent.code names ("ArrowDown", "Enter", "PageDown").
using KeyPath = std::vector<std::string>;

struct KeyPaths {
  std::map<int, KeyPath> Articles;  // by article number: the reachable ones
  std::map<int, KeyPath> Menus;     // by menu number: the ones that can be shown
};

// The fewest keys to every place of the issue at listPosition in the issue list (0 the first
// row); nothing for an issue the reader's loader refuses.
KeyPaths IssueKeyPaths(const IssueReport& report, int listPosition);

// The listing's member: "paths": {"1": {"articles": {...}, "menus": {...}}, ...}, by issue number.
std::string KeyPathsJson(const std::map<int, KeyPaths>& byIssue);

}  // namespace mrz
