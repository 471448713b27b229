#include "app/menus.h"

#include <algorithm>
#include <vector>

#include "app/furniture.h"
#include "app/magazine.h"
#include "app/menu_model.h"
#include "app/screen_description.h"
#include "app/screens.h"
#include "gfx/font.h"
#include "sys/keyboard.h"

namespace app {
namespace {

static_assert(MaxMenuDepth == MenuCapacity);

std::vector<MenuEntry> ReadMenu(const Magazine& magazine, uint16_t menu) {
  if (magazine.BodySel == 0 || menu >= MenuCapacity) return {};
  return ReadMenuRecord(magazine.Body(), magazine.MenuOffset[menu]);
}

void DrawEntries(gfx::Bitmap& canvas, const std::vector<MenuEntry>& entries) {
  uint16_t row = 0;
  for (const MenuEntry& entry : entries) {
    if (entry.Separator) {
      canvas.ClipLine(0, int16_t(row), int16_t(canvas.Width), int16_t(row), CornerColor);
      row = uint16_t(row + SeparatorHeight);
    } else {
      canvas.DrawText(0, row, entry.Text);
      row = uint16_t(row + EntryHeight);
    }
  }
}

// Grows the frame from the menu's corner by five pixels a retrace, showing as much of the canvas
// as fits inside it, until all of it is shown.
void RevealMenu(const gfx::Bitmap& canvas, uint16_t x, uint16_t y) {
  const uint16_t w = canvas.Width;
  const uint16_t h = canvas.Height;
  int a = w;
  int b = h;
  auto frameRight = [&] { return int16_t(x + w + 10 - a); };
  auto frameBottom = [&] { return int16_t(y + h + 5 - b); };
  do {
    DrawFrame(int16_t(x), int16_t(y), frameRight(), frameBottom(), 0, 0);
    a = std::max(a - 5, 0);
    b = std::max(b - 5, 0);
    DrawFrame(int16_t(x), int16_t(y), frameRight(), frameBottom(), CornerColor, EdgeColor);
    Screen->WaitRetrace();
    Screen->CopyRect(uint16_t(x + 5), uint16_t(y + 5), canvas, 0, 0, uint16_t(canvas.MaxX - a),
                     uint16_t(canvas.MaxY - b));
  } while (a != 0 || b != 0);
}

// Waits for one of the keys a menu acts on.
uint8_t ReadMenuKey() {
  for (;;) {
    uint8_t key = sys::ReadKey();
    switch (key) {
      case Key::Escape:
      case Key::Enter:
      case Key::Up:
      case Key::Left:
      case Key::Right:
      case Key::Down:
        return key;
      default:
        break;
    }
  }
}

void ShowUnsupported(uint8_t key) {
  CenterText(MessageRow, UnsupportedText);
  DescribeMessage(UnsupportedText);
  while (sys::KeyDown[key & 0x7F]) sys::WaitForInterrupt();
  sys::ReadKey();
  Screen->Bar(0, MessageRow, Screen->MaxX, 145, 0);
}

// Where a menu is open and how deep among the open menus.
struct MenuPlace {
  uint16_t X, Y, Width, Height, Depth;
};

// Acts on the selected entry by its kind (Enter or Right was pressed); true when that closes
// the menu.
bool ActOnEntry(Magazine& magazine, const MenuPlace& place, uint8_t kind, uint8_t argument,
                uint8_t key) {
  switch (kind) {
    case MenuKind::Submenu:
      if (argument < magazine.MenuCount && place.Depth + 1 < MaxMenuDepth) {
        magazine.ShowMenu(uint16_t(place.X + place.Width + 20), place.Y, argument,
                          uint16_t(place.Depth + 1));
      }
      return false;
    case MenuKind::Article:
      if (argument < magazine.ArticleCount) magazine.ViewArticle(argument);
      return false;
    case MenuKind::Special:
      if (argument == SpecialArg::Credits) magazine.ShowCredits();
      if (argument == SpecialArg::About) magazine.ShowAbout();
      return false;
    case MenuKind::Close:
      return true;
    default:
      ShowUnsupported(key);
      return false;
  }
}

// Moves the mark with the arrows and acts on Enter and Right until the menu is left.
void RunMenu(Magazine& magazine, const MenuPlace& place, const std::vector<MenuEntry>& entries,
             const MenuNavigation& nav) {
  const bool selectable = AnySelectable(nav);
  uint16_t selected = FirstSelection(nav);
  auto toggle = [&] {
    if (!selectable) return;
    ToggleHighlight(int16_t(place.X + 5), int16_t(nav.EntryTop[selected]),
                    int16_t(place.X + place.Width + 5), int16_t(nav.EntryTop[selected] + 14));
  };
  bool done = false;
  while (!done) {
    toggle();
    DescribeMenu(entries, selected, selectable);
    uint8_t key = ReadMenuKey();
    toggle();
    if (key == Key::Escape || key == Key::Left) {
      done = true;
    } else if (!selectable) {
      continue;
    } else if (key == Key::Up) {
      selected = StepUp(nav, selected);
    } else if (key == Key::Down) {
      selected = StepDown(nav, selected);
    } else {
      done = ActOnEntry(magazine, place, nav.Kind[selected], nav.Argument[selected], key);
    }
  }
}

}  // namespace

void Magazine::OpenMenu(uint16_t x, uint16_t y, uint16_t menu, uint16_t& width, uint16_t& height) {
  Free();
  std::vector<MenuEntry> entries = ReadMenu(*this, menu);
  MenuSize size = MeasureMenu(entries, gfx::TextWidth, Screen->Width, Screen->Height);
  width = size.Width;
  height = size.Height;
  if (!Create(width, height)) return;  // no canvas: the caller shows nothing
  DrawEntries(*this, entries);
  RevealMenu(*this, x, y);
}

void Magazine::ShowMenu(uint16_t x, uint16_t y, uint16_t menu, uint16_t depth) {
  uint16_t w = 0;
  uint16_t h = 0;
  OpenMenu(x, y, menu, w, h);
  if (Kind != gfx::KindOwning) return;  // the canvas could not be made: nothing was shown
  std::vector<MenuEntry> entries = ReadMenu(*this, menu);
  MenuNavigation nav = BuildNavigation(entries, y);
  RunMenu(*this, MenuPlace{x, y, w, h, depth}, entries, nav);
  Screen->Bar(x, y, uint16_t(x + w + 10), uint16_t(y + h + 5), 0);
}

}  // namespace app
