#pragma once
// The pop-up menus (Magazine::OpenMenu and ShowMenu, in menus.cpp): a menu record drawn on the
// Magazine's canvas, revealed from its top-left corner, with a marked entry the arrows move.
#include <string_view>

namespace app {

// How many menus may be open at once, the issue list's own included: as many as an issue can
// have. A chain of submenus deeper than that names some menu twice, and each further Enter would
// only open the same menus again, deeper, until the stack ran out.
inline constexpr int MaxMenuDepth = 28;

inline constexpr std::string_view UnsupportedText = "Tag not supported in this version";

}  // namespace app
