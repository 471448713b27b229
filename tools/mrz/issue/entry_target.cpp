/*
 * Sorts a menu entry by what choosing it does, checking submenu and article numbers against the
 * menus and articles the report holds.
 */
#include "tools/mrz/issue/entry_target.h"

#include "app/issue_file.h"

namespace mrz {

using What = EntryTarget::What;

EntryTarget TargetOf(const IssueEntry& entry, const IssueReport& report) {
  if (entry.Separator) return {What::Separator, 0};
  int argument = entry.Argument;
  switch (entry.Kind) {
    case app::MenuKind::Submenu:
      // Numbers count from zero: with 3 menus, argument 2 gives Submenu and 3 gives MissingMenu.
      if (argument >= int(report.Menus.size())) return {What::MissingMenu, argument};
      return {What::Submenu, argument};
    case app::MenuKind::Article:
      if (argument >= int(report.Articles.size())) return {What::MissingArticle, argument};
      return {What::Article, argument};
    case app::MenuKind::Special:
      if (argument == app::SpecialArg::Credits) return {What::Credits, 0};
      if (argument == app::SpecialArg::About) return {What::About, 0};
      return {What::Nothing, argument};
    case app::MenuKind::Separator:
      // The separator flag was handled first, so an entry that arrives here has this kind without
      // the flag.
      return {What::NeverSelectable, argument};
    case app::MenuKind::Close:
      return {What::Close, argument};
    default:
      return {What::Unsupported, entry.Kind};
  }
}

}  // namespace mrz
