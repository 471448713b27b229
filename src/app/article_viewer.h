#pragma once
// The article viewer: the article's title in the title bar and its text in a framed page over
// the lower screen, which it gives back on leaving. The viewer is Magazine::ViewArticle,
// declared in magazine.h with the Magazine's other screens (a member is declared in its class)
// and defined in article_viewer.cpp. This header holds what the viewer shares with its pages'
// drawing (article_page).
#include <cstdint>
#include <string_view>

namespace app {

inline constexpr std::string_view LoadingText = "Loading...";

// Rows of a text line on the page.
inline constexpr uint16_t LineHeight = 15;

}  // namespace app
