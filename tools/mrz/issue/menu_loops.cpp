#include "tools/mrz/issue/menu_loops.h"

#include <algorithm>

#include "app/menus.h"

namespace mrz {
namespace {

enum class Mark { Unseen, OnPath, Done };

class LoopFinder {
 public:
  explicit LoopFinder(const std::vector<std::vector<size_t>>& submenus)
      : submenus_(submenus), marks_(submenus.size(), Mark::Unseen) {}

  std::vector<MenuLoop> Find() {
    if (!submenus_.empty()) Visit(0);
    return loops_;
  }

 private:
  // Depth-first: a menu still on the path when one of its descendants opens it closes a loop.
  // The depth is at most the number of menus, a few dozen at the most.
  void Visit(size_t menu) {
    marks_[menu] = Mark::OnPath;
    for (size_t target : submenus_[menu]) {
      if (target >= submenus_.size()) continue;
      if (marks_[target] == Mark::OnPath) {
        Note(menu, target);
      } else if (marks_[target] == Mark::Unseen) {
        Visit(target);
      }
    }
    marks_[menu] = Mark::Done;
  }

  void Note(size_t from, size_t to) {
    bool known = std::any_of(loops_.begin(), loops_.end(), [&](const MenuLoop& loop) {
      return loop.From == from && loop.To == to;
    });
    if (!known) loops_.push_back({from, to});
  }

  const std::vector<std::vector<size_t>>& submenus_;
  std::vector<Mark> marks_;
  std::vector<MenuLoop> loops_;
};

}  // namespace

std::vector<MenuLoop> FindMenuLoops(const std::vector<std::vector<size_t>>& submenus) {
  return LoopFinder(submenus).Find();
}

std::string LoopText(const MenuLoop& loop) {
  std::string to = loop.From == loop.To ? "itself" : "menu " + std::to_string(loop.To);
  return "a submenu entry opens " + to +
         " again, which it is reached from: the menus loop, and the reader stops opening them " +
         std::to_string(app::MaxMenuDepth) + " deep";
}

}  // namespace mrz
