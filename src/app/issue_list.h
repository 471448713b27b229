#pragma once
// The issue selection screen (Magazine::Run, in issue_list.cpp): a framed list of the present
// issues, ten rows at a time, under the title screen.
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/list_window.h"

namespace app {

inline constexpr std::string_view PromptText =
    "Press F12 to register new issues or to update issue list.";

// The state of the issue selection screen while it runs.
struct IssuePicker {
  std::vector<uint16_t> IssueList;
  ListWindow Window;  // Window.Count is the number of issues in IssueList
  uint16_t BoxLeft = 0, BoxTop = 0, BoxRight = 0, BoxBottom = 0;
  bool Quit = false;
  uint8_t LastKey = 0;
};

}  // namespace app
