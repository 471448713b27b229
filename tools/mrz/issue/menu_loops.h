#pragma once
// Loops in an issue's tree of menus: a submenu entry that opens a menu it was itself reached
// from. The reader follows such an entry until it reaches its limit of open menus, so authors
// are told about it; pack and info share this one walk.
#include <cstddef>
#include <string>
#include <vector>

namespace mrz {

struct MenuLoop {
  size_t From = 0;  // the menu whose entry closes the loop
  size_t To = 0;    // the menu it opens again, one of those it is reached from
};

// submenus[k] lists the menus that menu k's submenu entries open, in entry order; targets that
// are not menus of the issue are skipped. Walks from menu 0 and names each entry that leads
// back up the path it was reached on, once per (From, To) pair.
std::vector<MenuLoop> FindMenuLoops(const std::vector<std::vector<size_t>>& submenus);

// What authors are told of one loop, after the name of its From menu.
std::string LoopText(const MenuLoop& loop);

}  // namespace mrz
