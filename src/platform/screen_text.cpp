/*
 * Replaces the stored screen description and advances its serial when kind or items differ.
 */
#include "platform/screen_text.h"

#include <utility>

namespace platform {

void ScreenText::Describe(ScreenKind kind, std::vector<TextItem> items) {
  if (kind == kind_ && items == items_) return;
  kind_ = kind;
  items_ = std::move(items);
  ++serial_;
}

}  // namespace platform
