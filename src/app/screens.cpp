/*
 * Runs the reader's screens as nested key loops, each of which draws, waits for a key and returns
 * when its user leaves. Run holds the issue list; Enter there loads an issue and enters ShowMenu,
 * which calls itself for submenus and opens articles, credits and the about box. The Magazine is
 * itself a bitmap, holding the title picture or the latest menu's canvas, so an open menu keeps
 * what it needs in local variables. A screen that covers another erases itself or puts saved
 * pixels back before it returns, because the loop beneath mostly repaints nothing but its bar.
 */
#include "app/screens.h"

#include <algorithm>
#include <string>

#include "app/catalogue.h"
#include "app/furniture.h"
#include "app/issue_file.h"
#include "app/magazine.h"
#include "gfx/font.h"
#include "gfx/image_file.h"
#include "sys/huge_memory.h"
#include "sys/keyboard.h"

namespace app {
namespace {

constexpr uint8_t SeparatorKind = MenuKind::Separator;
constexpr uint8_t CloseKind = MenuKind::Close;
constexpr uint16_t MessageRow = 120;
constexpr std::string_view PromptText = "Press F12 to register new issues or to update issue list.";
constexpr std::string_view UnsupportedText = "Tag not supported in this version";

// Used both to break lines and to place the characters when a page is drawn, so the two agree on
// where a line ends.
uint16_t CharWidth(uint8_t code) { return gfx::FontTable[code].Advance; }

std::string OneChar(uint8_t code) { return std::string(1, char(code)); }

// Discards the keys already waiting, then waits for a fresh one.
void WaitForAnyKey() {
  while (sys::KeyPressed()) sys::ReadKey();
  sys::ReadKey();
}

// ---- the issue list ----

void ComputeGeometry(IssuePicker& picker) {
  // Centres a box 80 wide and 165 high about a point near the middle of the screen. With MaxX 639
  // and MaxY 479 it spans 279 to 359 across and 159 to 324 down.
  picker.BoxLeft = uint16_t((Screen->MaxX >> 1) - 40);
  picker.BoxRight = uint16_t(picker.BoxLeft + 80);
  picker.BoxTop = uint16_t((Screen->MaxY >> 1) - 80);
  picker.BoxBottom = uint16_t(picker.BoxTop + 165);
}

// Stops 25 rows above the bottom so that the notice line, drawn at MaxY - 15, survives, as does
// everything above row 120.
void ClearWorkingBand() { Screen->Bar(0, 120, Screen->MaxX, uint16_t(Screen->MaxY - 25), 0); }

void DrawPrompt(const IssuePicker& picker) {
  ClearWorkingBand();
  CenterText(uint16_t(picker.BoxBottom + 15), PromptText);
  DrawFrame(int16_t(picker.BoxLeft), int16_t(picker.BoxTop), int16_t(picker.BoxRight),
            int16_t(picker.BoxBottom), CornerColor, EdgeColor);
}

uint16_t RowTop(const IssuePicker& picker, int row) {
  // Ten rows of 16 fit the box: row 9 starts 149 below BoxTop and its bar ends at 163, just inside
  // the 165 of the frame.
  return uint16_t(picker.BoxTop + 5 + 16 * row);
}

void DrawList(const IssuePicker& picker) {
  Screen->Bar(uint16_t(picker.BoxLeft + 1), uint16_t(picker.BoxTop + 1),
              uint16_t(picker.BoxRight - 1), uint16_t(picker.BoxBottom - 1), 0);
  // The sum is computed as int, so the last page simply stops early: with 23 issues and TopIndex
  // 20, three rows are drawn.
  for (int row = 0; row < 10 && picker.TopIndex + row < picker.IssueCount; ++row) {
    uint16_t number = picker.IssueList[picker.TopIndex + row];
    Screen->DrawText(uint16_t(picker.BoxLeft + 14), RowTop(picker, row),
                     "ISSUE" + IssueDigits(number));
  }
}

// Drawing the bar a second time in the same place removes it. Callers therefore toggle it off
// before they change CursorRow and on again afterwards, unless DrawList has wiped the box in
// between.
void ToggleRow(const IssuePicker& picker) {
  uint16_t top = RowTop(picker, picker.CursorRow);
  ToggleHighlight(int16_t(picker.BoxLeft + 14), int16_t(top), int16_t(picker.BoxRight - 8),
                  int16_t(top + 14));
}

void BuildList(const Magazine& magazine, IssuePicker& picker) {
  picker.IssueList = BuildIssueList(magazine);
  picker.IssueCount = uint16_t(picker.IssueList.size());
}

// Rebuilds the index and then the list from it. The position goes back to the top because the old
// one may not exist in the new list. Nothing is drawn here: F12 redraws by itself, and after Enter
// the loop in Run does it.
void Rescan(Magazine& magazine, IssuePicker& picker) {
  picker.IssueList.clear();
  magazine.MakeIdx();
  BuildList(magazine, picker);
  picker.TopIndex = 0;
  picker.CursorRow = 0;
}

void FullRedraw(const IssuePicker& picker) {
  DrawPrompt(picker);
  DrawList(picker);
  ToggleRow(picker);
}

void OpenSelectedIssue(Magazine& magazine, IssuePicker& picker) {
  ClearWorkingBand();
  uint16_t number = picker.IssueList[picker.TopIndex + picker.CursorRow];
  std::string name = "ISSUE" + IssueDigits(number) + ".MRZ";
  if (!FileExists(name)) {
    Rescan(magazine, picker);  // the index was stale
  } else if (magazine.LoadIssue(name)) {
    magazine.ShowMenu(magazine.MenuLeft, magazine.MenuTop, 0);
  }
}

void ActOnListKey(Magazine& magazine, IssuePicker& picker, uint8_t key) {
  uint16_t selected = uint16_t(picker.TopIndex + picker.CursorRow);
  switch (key) {
    case Key::Escape:
    case Key::Left:
      picker.Quit = true;
      break;
    case Key::Up:
      if (selected > 0) {
        ToggleRow(picker);
        // At the top row the window scrolls and the bar stays put; elsewhere the bar moves and the
        // list is not redrawn. Down mirrors this at row 9.
        if (picker.CursorRow == 0) {
          --picker.TopIndex;
          DrawList(picker);
        } else {
          --picker.CursorRow;
        }
        ToggleRow(picker);
      }
      break;
    case Key::Down:
      // The subtraction is done as int, so an empty list gives -1 and the key does nothing.
      if (selected < picker.IssueCount - 1) {
        ToggleRow(picker);
        if (picker.CursorRow == 9) {
          ++picker.TopIndex;
          DrawList(picker);
        } else {
          ++picker.CursorRow;
        }
        ToggleRow(picker);
      }
      break;
    case Key::Home:
      // Home and End move the bar within the ten rows in view, not to the ends of the whole list.
      if (picker.CursorRow != 0) {
        ToggleRow(picker);
        picker.CursorRow = 0;
        ToggleRow(picker);
      }
      break;
    case Key::End:
      ToggleRow(picker);
      // A window that is not full ends at its last issue: with 23 issues and TopIndex 20, the bar
      // goes to row 2.
      picker.CursorRow = picker.TopIndex + 10 > picker.IssueCount
                             ? uint16_t(picker.IssueCount - picker.TopIndex - 1)
                             : uint16_t(9);
      ToggleRow(picker);
      break;
    case Key::PageUp:
      // Pages move by whole tens or not at all, so from TopIndex 3 this key has no effect. No
      // toggle is needed beforehand, since DrawList wipes the old bar with the rest of the box.
      if (picker.TopIndex >= 10) {
        picker.TopIndex = uint16_t(picker.TopIndex - 10);
        picker.CursorRow = 0;
        DrawList(picker);
        ToggleRow(picker);
      }
      break;
    case Key::PageDown:
      if (picker.TopIndex + 10 < picker.IssueCount) {
        picker.TopIndex = uint16_t(picker.TopIndex + 10);
        picker.CursorRow = 0;
        DrawList(picker);
        ToggleRow(picker);
      }
      break;
    case Key::Enter:
      OpenSelectedIssue(magazine, picker);
      break;
    case Key::F12:
      Rescan(magazine, picker);
      DrawList(picker);
      ToggleRow(picker);
      break;
    default:
      break;
  }
}

// ---- menus ----

struct MenuEntry {
  bool Separator = false;
  std::string Text;
  uint8_t Kind = 0;
  uint8_t Argument = 0;
};

// The entries of a menu record, walked only inside the body: up to and including the closing
// entry (kind 255, argument 255), at most 19 of them, and never past the end of the body.
std::vector<MenuEntry> ReadMenu(const Magazine& magazine, uint16_t menu) {
  std::vector<MenuEntry> entries;
  // A selector of 0 means there is no body to read. Either case gives an empty menu.
  if (magazine.BodySel == 0 || menu >= MenuCapacity) return entries;
  uint32_t end = magazine.BodyLength();
  uint32_t p = magazine.MenuOffset[menu];
  auto byteAt = [&](uint32_t at) {
    return *sys::HugeReadable(sys::HugePtr{at, magazine.BodySel}, 1);
  };
  while (p < end && entries.size() < MaxMenuEntries) {
    MenuEntry entry;
    uint8_t length = byteAt(p);
    if (length == 0) {
      entry.Separator = true;
      entry.Kind = SeparatorKind;
      p += 1;
    } else {
      // An entry is a length byte, its text, a kind and an argument, and all of it must fit. With
      // p at 10 and length 5 the text is at 11 to 15, the kind at 16 and the argument at 17, so
      // end must be at least 18. The 64-bit sum cannot wrap for a large p.
      if (uint64_t(p) + 1 + length + 2 > end) break;
      const uint8_t* text = sys::HugeReadable(sys::HugePtr{p + 1, magazine.BodySel}, length);
      entry.Text.assign(reinterpret_cast<const char*>(text), length);
      p += 1 + length;
      entry.Kind = byteAt(p);
      entry.Argument = byteAt(p + 1);
      p += 2;
    }
    entries.push_back(entry);
    if (!entry.Separator && entry.Kind == CloseKind && entry.Argument == CloseArgument) break;
  }
  return entries;
}

// The menu as the key loop needs it: each entry's top row on the screen, its kind and its
// argument. The arrays have a spare slot because every entry also writes the top of the one after
// it.
struct MenuNavigation {
  uint16_t EntryTop[MaxMenuEntries + 1] = {};
  uint8_t Kind[MaxMenuEntries + 1] = {};
  uint8_t Argument[MaxMenuEntries + 1] = {};
  uint16_t Count = 0;
};

MenuNavigation BuildNavigation(const std::vector<MenuEntry>& entries, uint16_t y) {
  MenuNavigation nav;
  nav.EntryTop[0] = uint16_t(y + 5);
  for (const MenuEntry& entry : entries) {
    uint16_t k = nav.Count++;
    // The steps of 5 and 15 must match those OpenMenu draws with, or the bar would drift off the
    // text.
    nav.EntryTop[k + 1] = uint16_t(nav.EntryTop[k] + (entry.Separator ? 5 : 15));
    nav.Kind[k] = entry.Kind;
    nav.Argument[k] = entry.Argument;
    if (!entry.Separator && entry.Kind == CloseKind) break;  // the list ends at the first 255
  }
  return nav;
}

bool Selectable(const MenuNavigation& nav, uint16_t k) { return nav.Kind[k] != SeparatorKind; }

bool AnySelectable(const MenuNavigation& nav) {
  for (uint16_t k = 0; k < nav.Count; ++k) {
    if (Selectable(nav, k)) return true;
  }
  return false;
}

// Moves to the previous entry that can be chosen, wrapping from the first to the last: with Count
// 5, 0 becomes (0 + 4) % 5 = 4. At least one entry must be selectable, otherwise the loop would
// never end; ShowMenu checks this with AnySelectable. The same holds for StepDown.
uint16_t StepUp(const MenuNavigation& nav, uint16_t selected) {
  do {
    selected = uint16_t((selected + nav.Count - 1) % nav.Count);
  } while (!Selectable(nav, selected));
  return selected;
}

uint16_t StepDown(const MenuNavigation& nav, uint16_t selected) {
  do {
    selected = uint16_t((selected + 1) % nav.Count);
  } while (!Selectable(nav, selected));
  return selected;
}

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
  while (sys::KeyDown[key & 0x7F]) sys::WaitForInterrupt();
  sys::ReadKey();
  Screen->Bar(0, MessageRow, Screen->MaxX, 145, 0);
}

// ---- the article viewer ----

struct ArticleView {
  int32_t LineCount = 0;  // wider than the 16 bits of old, so long articles never wrap
  int32_t TopLine = 0;
  int32_t PageLines = 0;
  uint16_t SaveTop = 0;
  uint16_t SaveBlock = 0;
  uint16_t SequencePos = 0;
  bool Done = false;
};

}  // namespace

// ---- line breaking ----

std::vector<int32_t> BreakLines(const uint8_t* text, int32_t start, int32_t end,
                                const std::function<uint16_t(uint8_t)>& widthOf, uint16_t limit) {
  // The result holds each line's start and finally the end of the text, so it has one entry more
  // than there are lines. Empty text gives just the start, which means no lines. For example, with
  // every character 8 wide and a limit of 40, "ab cd ef" gives 0, 3, 6, 8.
  std::vector<int32_t> lines{start};
  int32_t p = start;
  while (p < end) {
    int32_t lineStart = lines.back();
    // Kept in 32 bits so that adding one more width cannot wrap before it is compared with the
    // limit.
    uint32_t wd = 0;
    uint8_t ch = 0;
    for (;;) {
      ch = text[p];
      wd += widthOf(ch);
      ++p;
      if (ch == 13 || p >= end || wd >= limit) break;
    }
    if (wd >= limit) --p;  // the character that reached the limit starts the next line
    if (p < end) {
      // End the line just after its last space or carriage return; a line without one before
      // the limit breaks at the limit.
      int32_t q = p;
      while (q > lineStart && text[q] != 13 && text[q] != 32) --q;
      if (text[q] == 13 || text[q] == 32) p = q + 1;
    }
    // Every pass must get past its line's start, or the outer loop would repeat forever.
    if (p <= lineStart) p = lineStart + 1;  // a glyph wider than the page still moves on
    // Storing the same start twice makes a line of no length: "a", a carriage return and "b" give
    // 0, 2, 2, 3, which is three lines with a blank one in the middle.
    if (ch == 13) lines.push_back(p);       // the empty line after every paragraph
    lines.push_back(p);
  }
  return lines;
}

// ---- Magazine operations ----

void Magazine::DrawTitleScreen() {
  DrawTitleBar(MagazineTitle);
  if (!FileExists("marziple.pcx")) Fatal(6, "Could not find MARZIPLE.PCX.");
  gfx::LoadPalette(Screen->Palette, "marziple.pcx");
  Screen->SetPalette();
  CenterText(uint16_t(Screen->MaxY - 15), NoticeLine);
  // The picture is loaded into this Magazine's own bitmap, replacing any menu canvas held there,
  // and is copied from there to the screen.
  if (LoadImage("marziple.pcx")) {
    Screen->CopyRect(uint16_t(uint16_t(Screen->Width - Width) >> 1), 20, *this, 0, 0, MaxX, MaxY);
  }
}

void Magazine::Run() {
  IssuePicker picker;
  DrawTitleScreen();
  picker.Quit = false;
  picker.IssueCount = 0;
  picker.TopIndex = 0;
  ComputeGeometry(picker);
  BuildList(*this, picker);
  picker.CursorRow = 0;
  FullRedraw(picker);
  for (;;) {
    picker.LastKey = sys::ReadKey();
    ActOnListKey(*this, picker, picker.LastKey);
    if (picker.Quit) break;
    // Only Enter can have cleared the band under the list; the other keys keep the screen up to
    // date themselves.
    if (picker.LastKey == Key::Enter) FullRedraw(picker);
  }
  picker.IssueList.clear();
}

void Magazine::OpenMenu(uint16_t x, uint16_t y, uint16_t menu, uint16_t& width, uint16_t& height) {
  Free();
  std::vector<MenuEntry> entries = ReadMenu(*this, menu);
  uint16_t w = 0;
  uint16_t h = 0;
  for (const MenuEntry& entry : entries) {
    // The first pass only measures, because the canvas needs its final size before anything can be
    // drawn on it.
    h = uint16_t(h + (entry.Separator ? 5 : 15));
    if (!entry.Separator) w = std::max(w, gfx::TextWidth(entry.Text));
  }
  width = w;
  height = h;
  if (!Create(w, h)) return;  // no canvas: the caller shows nothing
  uint16_t row = 0;
  for (const MenuEntry& entry : entries) {
    if (entry.Separator) {
      ClipLine(0, int16_t(row), int16_t(w), int16_t(row), CornerColor);
      row = uint16_t(row + 5);
    } else {
      DrawText(0, row, entry.Text);
      row = uint16_t(row + 15);
    }
  }
  // The menu grows out of its top left corner: a and b are the width and height still hidden, each
  // shrinking by 5 per pass until both are 0. A 12 by 20 menu takes four passes, with a going 7,
  // 2, 0, 0 and b going 15, 10, 5, 0. Each pass wipes the previous frame in colour 0 before
  // drawing the larger one.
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
    Screen->CopyRect(uint16_t(x + 5), uint16_t(y + 5), *this, 0, 0, uint16_t(MaxX - a),
                     uint16_t(MaxY - b));
  } while (a != 0 || b != 0);
}

void Magazine::ShowMenu(uint16_t x, uint16_t y, uint16_t menu) {
  uint16_t w = 0;
  uint16_t h = 0;
  OpenMenu(x, y, menu, w, h);
  // OpenMenu has no return value, so the state of the canvas tells whether it succeeded.
  if (Kind != gfx::KindOwning) return;  // the canvas could not be made: nothing was shown
  MenuNavigation nav = BuildNavigation(ReadMenu(*this, menu), y);
  bool selectable = AnySelectable(nav);
  uint16_t selected = 0;
  // When the first entry is a separator, stepping up wraps round, so the bar starts on the last
  // entry that can be chosen.
  if (selectable && !Selectable(nav, selected)) selected = StepUp(nav, selected);
  auto toggle = [&] {
    if (!selectable) return;
    ToggleHighlight(int16_t(x + 5), int16_t(nav.EntryTop[selected]), int16_t(x + w + 5),
                    int16_t(nav.EntryTop[selected] + 14));
  };
  bool done = false;
  while (!done) {
    toggle();
    uint8_t key = ReadMenuKey();
    // The bar is taken off before the key is acted on, while selected still names the row it was
    // drawn on. A menu therefore shows no bar while a submenu or an article is open.
    toggle();
    if (key == Key::Escape || key == Key::Left) {
      done = true;
    } else if (!selectable) {
      // With nothing to choose, the menu stays up until Escape or Left; the stepping functions
      // below must not be reached.
      continue;
    } else if (key == Key::Up) {
      selected = StepUp(nav, selected);
    } else if (key == Key::Down) {
      selected = StepDown(nav, selected);
    } else {  // Enter or Right: act on the entry by its kind
      uint8_t argument = nav.Argument[selected];
      switch (nav.Kind[selected]) {
        case MenuKind::Submenu:
          // The submenu opens 10 pixels right of this menu's frame and reuses the same canvas.
          // That does no harm here, since this menu is already on the screen and its loop uses
          // only x, y, w, h and nav.
          if (argument < MenuCount) ShowMenu(uint16_t(x + w + 20), y, argument);
          break;
        case MenuKind::Article:
          if (argument < ArticleCount) ViewArticle(argument);
          break;
        case MenuKind::Special:
          if (argument == SpecialArg::Credits) ShowCredits();
          if (argument == SpecialArg::About) ShowAbout();
          break;
        case CloseKind:
          done = true;
          break;
        default:
          ShowUnsupported(key);
          break;
      }
    }
  }
  // Covers exactly the frame's final size, reached when a and b were both 0.
  Screen->Bar(x, y, uint16_t(x + w + 10), uint16_t(y + h + 5), 0);
}

void Magazine::ViewArticle(uint16_t article) {
  ArticleView view;
  DrawTitleBar(Title(article));
  view.Done = false;
  view.SequencePos = 0;
  LineStart.assign(LineSlots, 0);
  CenterText(MessageRow, "Loading...");
  uint16_t maxX = Screen->MaxX;
  uint16_t maxY = Screen->MaxY;
  // The rows from here down are packed away before the viewer draws over them and put back when it
  // closes, because ShowMenu does not redraw its menu after an article.
  view.SaveTop = uint16_t(maxY - ReaderBuffer.MaxY);
  sys::HugeAlloc(view.SaveBlock, int32_t(Screen->PackedSize(0, view.SaveTop, maxX, maxY)));
  if (view.SaveBlock == 0) Fatal(5, "Unable to allocate memory for blit buffer.");
  Screen->PackImage(0, view.SaveTop, maxX, maxY, view.SaveBlock);
  Screen->Bar(0, MessageRow, maxX, maxY, 0);
  DrawFrame(0, int16_t(view.SaveTop - 10), int16_t(maxX), int16_t(maxY), CornerColor, EdgeColor);
  // Lines are 15 rows apart and only whole ones count: a MaxY of 299 gives 20 lines.
  view.PageLines = (ReaderBuffer.MaxY + 1) / 15;

  // Offsets outside the body are clamped to it.
  uint32_t bodyEnd = BodyLength();
  uint32_t start = std::min(ArticleOffset[article], bodyEnd);
  // Taking the larger of the two turns offsets that run backwards into an empty article instead of
  // a negative length.
  uint32_t end = std::max(start, std::min(ArticleOffset[article + 1], bodyEnd));
  const uint8_t* text =
      end > start ? sys::HugeReadable(sys::HugePtr{start, BodySel}, end - start) : nullptr;
  std::vector<int32_t> lines =
      text == nullptr ? std::vector<int32_t>{0}
                      : BreakLines(text, 0, int32_t(end - start), CharWidth, ReaderBuffer.MaxX);
  // The last entry marks the end of the text and starts no line.
  view.LineCount = int32_t(lines.size()) - 1;
  if (LineStart.size() < lines.size()) LineStart.resize(lines.size());
  // BreakLines counted from the article's first byte; LineStart holds offsets in the whole body.
  // drawPage subtracts start again to index text.
  for (size_t i = 0; i < lines.size(); ++i) LineStart[i] = int32_t(start) + lines[i];

  // The page is composed off screen and copied in one go. It lands 5 pixels inside the frame,
  // which begins at SaveTop - 10. An article without lines only clears the page, so the null text
  // is never read.
  auto drawPage = [&] {
    ReaderBuffer.Clear(0);
    for (int32_t k = 0; k < view.PageLines && view.TopLine + k < view.LineCount; ++k) {
      uint16_t column = 0;
      int32_t from = LineStart[view.TopLine + k];
      int32_t to = LineStart[view.TopLine + k + 1];
      for (int32_t at = from; at < to; ++at) {
        uint8_t code = text[at - int32_t(start)];
        ReaderBuffer.DrawText(column, uint16_t(15 * k), OneChar(code));
        column = uint16_t(column + CharWidth(code));
      }
    }
    Screen->CopyRect(5, uint16_t(view.SaveTop - 5), ReaderBuffer, 0, 0, ReaderBuffer.MaxX,
                     ReaderBuffer.MaxY);
  };
  // The highest top line that still fills a page: 50 lines at 20 a page give 30, and 12 lines give
  // 0.
  auto lastTop = [&] { return std::max(view.LineCount - view.PageLines, 0); };

  view.TopLine = 0;
  drawPage();
  while (!view.Done) {
    uint8_t key = sys::ReadKey();
    if (key >= Key::F1 && key <= Key::F9) {
      // Positions 0 to 8 advance on a match and a match at position 9 starts the effect, so ten
      // right keys are needed. A wrong key in this range starts the count over; keys outside F1 to
      // F9 leave it alone.
      if (key != WaveKeys[view.SequencePos]) {
        view.SequencePos = 0;
      } else if (view.SequencePos < 9) {
        ++view.SequencePos;
      } else {
        Screen->Bar(5, uint16_t(view.SaveTop - 5), uint16_t(maxX - 5), uint16_t(maxY - 5), 0);
        // The effect stops when a key is waiting but does not read it, so that key is the next one
        // this loop acts on.
        RunWaveEffect();
        drawPage();
        view.SequencePos = 0;
      }
      continue;
    }
    switch (key) {
      case Key::Up:
        if (view.TopLine > 0) {
          --view.TopLine;
          drawPage();
        }
        break;
      case Key::Down:
        if (view.TopLine < view.LineCount - view.PageLines) {
          ++view.TopLine;
          drawPage();
        }
        break;
      case Key::Home:
        view.TopLine = 0;
        drawPage();
        break;
      case Key::End:
        view.TopLine = lastTop();
        drawPage();
        break;
      case Key::PageUp:
        view.TopLine = std::max(view.TopLine - view.PageLines, 0);
        drawPage();
        break;
      case Key::PageDown:
        view.TopLine =
            std::max(std::min(view.TopLine + view.PageLines, view.LineCount - view.PageLines), 0);
        drawPage();
        break;
      case Key::Escape:
      case Key::Left:
        view.Done = true;
        break;
      default:
        break;
    }
  }

  // The band is wiped before the saved rows return, since the viewer also cleared and framed rows
  // above SaveTop that the block does not hold.
  Screen->Bar(0, MessageRow, maxX, maxY, 0);
  Screen->PutPacked(0, view.SaveTop, sys::HugePtr{0, view.SaveBlock});
  sys::HugeFree(view.SaveBlock);
  DrawTitleBar(MagazineTitle);
}

void Magazine::ShowAbout() {
  uint16_t left = uint16_t((Screen->MaxX >> 1) - 152);
  uint16_t right = uint16_t((Screen->MaxX >> 1) + 152);
  DrawFrame(int16_t(left), 115, int16_t(right), 170, CornerColor, EdgeColor);
  CenterText(120, "Marziplex");
  CenterText(135, "Version 1.0.2");
  CenterText(150, "Last built on Monday July 7th, 1997 6:55pm");
  WaitForAnyKey();
  // Nothing under the box was saved, so its area is left in colour 0.
  Screen->Bar(left, 115, right, 170, 0);
}

void Magazine::ShowCredits() {
  uint16_t maxX = Screen->MaxX;
  uint16_t maxY = Screen->MaxY;
  uint16_t saveTop = uint16_t(maxY - ReaderBuffer.MaxY);
  uint16_t saveBlock = 0;
  sys::HugeAlloc(saveBlock, int32_t(Screen->PackedSize(0, saveTop, maxX, maxY)));
  if (saveBlock == 0) Fatal(5, "Unable to allocate memory for blit buffer.");
  Screen->PackImage(0, saveTop, maxX, maxY, saveBlock);
  // Clearing before the palette changes keeps the old screen from appearing in the picture's
  // colours.
  Screen->Clear(0);
  gfx::LoadPalette(Screen->Palette, "Credits.pcx");
  Screen->SetPalette();
  // Without a loaded picture the screen stays blank, but a key is still awaited.
  if (CreditsPicture.Kind == gfx::KindOwning) {
    Screen->CopyRect(uint16_t(uint16_t(maxX - CreditsPicture.MaxX) >> 1),
                     uint16_t(uint16_t(maxY - CreditsPicture.MaxY) >> 1), CreditsPicture, 0, 0,
                     CreditsPicture.MaxX, CreditsPicture.MaxY);
  }
  WaitForAnyKey();
  Screen->Clear(0);
  // Brings back the title's palette, bar and picture. It must come before PutPacked, so that the
  // saved rows, with whatever part of the menu they hold, end up on top.
  DrawTitleScreen();
  Screen->PutPacked(0, saveTop, sys::HugePtr{0, saveBlock});
  sys::HugeFree(saveBlock);
}

}  // namespace app
