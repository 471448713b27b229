/*
 * Works out the shortest key presses from the reader's issue list to an issue's menus and
 * articles, and writes them as JSON. PathFinder searches outward from menu 0: it takes the
 * unwalked menu with the fewest keys, walks its entries, and offers the longer paths to what they
 * open. The app's own navigation functions move the mark, so the counts follow the reader's
 * behaviour.
 */
#include "tools/mrz/site/key_paths.h"

#include <limits>

#include "app/list_window.h"
#include "app/menu_model.h"
#include "app/menus.h"

namespace mrz {
namespace {

// Up or Down from the mark the menu opens with to entry k, whichever takes fewer presses.
KeyPath MovesTo(const app::MenuNavigation& nav, uint16_t k) {
  int down = 0;
  for (uint16_t at = app::FirstSelection(nav); at != k; at = app::StepDown(nav, at)) ++down;
  int up = 0;
  for (uint16_t at = app::FirstSelection(nav); at != k; at = app::StepUp(nav, at)) ++up;
  return KeyPath(size_t(std::min(up, down)), up < down ? "ArrowUp" : "ArrowDown");
}

// The issue list opens on its first row; PageDown shows the next window with its first row
// marked, Down moves the mark one row.
KeyPath IssueKeys(int listPosition) {
  // For position 2 * ListRows + 3 this gives two PageDown, three ArrowDown and Enter.
  KeyPath keys(size_t(listPosition / app::ListRows), "PageDown");
  keys.insert(keys.end(), size_t(listPosition % app::ListRows), "ArrowDown");
  keys.emplace_back("Enter");
  return keys;
}

class PathFinder {
 public:
  explicit PathFinder(const IssueReport& report) : report_(report) {}

  KeyPaths Find(int listPosition) {
    const size_t menus = std::min<size_t>(report_.MenuCount, report_.MenuOffsets.size());
    if (menus == 0) return paths_;
    depth_.assign(menus, 0);
    done_.assign(menus, false);
    Offer(paths_.Menus, 0, IssueKeys(listPosition));
    // Each step into a menu costs at least an Enter, so the nearest unwalked menu can't be reached
    // in fewer keys later. That is why a walked menu is final, and why menus that lead back to
    // each other don't loop.
    for (int menu = Nearest(); menu >= 0; menu = Nearest()) {
      done_[size_t(menu)] = true;
      Walk(menu);
    }
    return paths_;
  }

 private:
  void Offer(std::map<int, KeyPath>& places, int number, KeyPath keys) {
    auto known = places.find(number);
    // On equal length the path found first stays.
    if (known == places.end() || keys.size() < known->second.size()) {
      places[number] = std::move(keys);
    }
  }

  // The menu not yet walked that the fewest keys show.
  int Nearest() const {
    int nearest = -1;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (const auto& [menu, keys] : paths_.Menus) {
      if (!done_[size_t(menu)] && keys.size() < fewest) {
        nearest = menu;
        fewest = keys.size();
      }
    }
    return nearest;
  }

  // Every entry of the menu, as its own navigation table lists it and the reader acts on it.
  void Walk(int menu) {
    std::vector<app::MenuEntry> entries =
        app::ReadMenuRecord(report_.Body, report_.MenuOffsets[size_t(menu)]);
    app::MenuNavigation nav = app::BuildNavigation(entries, 0);
    if (!app::AnySelectable(nav)) return;
    const KeyPath here = paths_.Menus[menu];
    for (uint16_t k = 0; k < nav.Count; ++k) {
      if (!app::Selectable(nav, k)) continue;
      KeyPath keys = here;
      KeyPath moves = MovesTo(nav, k);
      keys.insert(keys.end(), moves.begin(), moves.end());
      keys.emplace_back("Enter");
      const int argument = nav.Argument[k];
      if (nav.Kind[k] == app::MenuKind::Article && argument < report_.ArticleCount) {
        Offer(paths_.Articles, argument, std::move(keys));
      } else if (nav.Kind[k] == app::MenuKind::Submenu && size_t(argument) < depth_.size() &&
                 depth_[size_t(menu)] + 1 < app::MaxMenuDepth && !done_[size_t(argument)]) {
        // Must come before Offer, which replaces the path compared here; the depth has to belong
        // to the path that is kept.
        if (paths_.Menus.count(argument) == 0 || keys.size() < paths_.Menus[argument].size()) {
          depth_[size_t(argument)] = depth_[size_t(menu)] + 1;
        }
        Offer(paths_.Menus, argument, std::move(keys));
      }
    }
  }

  const IssueReport& report_;
  KeyPaths paths_;
  std::vector<int> depth_;
  std::vector<bool> done_;
};

std::string PlacesJson(const std::map<int, KeyPath>& places) {
  std::string json = "{";
  for (const auto& [number, keys] : places) {
    json += (json.size() > 1 ? ", \"" : "\"") + std::to_string(number) + "\": [";
    for (size_t i = 0; i < keys.size(); ++i) json += (i > 0 ? ", \"" : "\"") + keys[i] + "\"";
    json += "]";
  }
  return json + "}";
}

}  // namespace

KeyPaths IssueKeyPaths(const IssueReport& report, int listPosition) {
  // An issue that can't be loaded gets empty maps, so the pages show no reader links for its
  // places.
  if (!report.Loadable) return {};
  return PathFinder(report).Find(listPosition);
}

std::string KeyPathsJson(const std::map<int, KeyPaths>& byIssue) {
  // Gives a member without outer braces, for the caller to set inside an object.
  std::string json = "\"paths\": {";
  bool first = true;
  for (const auto& [issue, paths] : byIssue) {
    json += std::string(first ? "\n  \"" : ",\n  \"") + std::to_string(issue) +
            "\": {\"articles\": " + PlacesJson(paths.Articles) +
            ", \"menus\": " + PlacesJson(paths.Menus) + "}";
    first = false;
  }
  return json + "\n}";
}

}  // namespace mrz
