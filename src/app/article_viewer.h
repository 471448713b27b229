#pragma once
// The article viewer (Magazine::ViewArticle, in article_viewer.cpp): the article's title in the
// title bar and its text in a framed page over the lower screen, which it gives back on leaving.
#include <cstdint>
#include <string_view>

namespace app {

inline constexpr std::string_view LoadingText = "Loading...";

// Rows of a text line on the page.
inline constexpr uint16_t LineHeight = 15;

}  // namespace app
