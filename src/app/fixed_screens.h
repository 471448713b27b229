#pragma once
// The fixed screens: the title screen under the issue list, the about box and the credits
// picture (Magazine::DrawTitleScreen, ShowAbout and ShowCredits, in fixed_screens.cpp).
#include <string_view>

namespace app {

// The line at the foot of the title screen.
inline constexpr std::string_view NoticeLine =
    "A Marziplex production: written, drawn and coded by its readers";

// The about box's three lines.
inline constexpr std::string_view AboutName = "Marziplex";
inline constexpr std::string_view AboutVersion = "Version 1.0.2";
inline constexpr std::string_view AboutBuilt = "Last built on Monday July 7th, 1997 6:55pm";

}  // namespace app
