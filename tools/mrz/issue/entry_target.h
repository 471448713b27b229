// What choosing a menu entry does, read from an issue the way the reader's menu acts on it: one
// reading for every verb that tells of entries (`mrz info` lists them, the exports link them), so
// that they never disagree on what an entry opens.
#pragma once

#include "tools/mrz/issue/issue_reader.h"

namespace mrz {

// What choosing a menu entry does.
struct EntryTarget {
  enum class What {
    Separator,
    Submenu,
    Article,
    Credits,
    About,
    Nothing,
    NeverSelectable,
    Close,
    Unsupported,
    MissingMenu,
    MissingArticle
  };
  What Kind = What::Nothing;
  int Number = 0;  // the menu, the article, or the entry's kind for Unsupported
};
EntryTarget TargetOf(const IssueEntry& entry, const IssueReport& report);

}  // namespace mrz
