/*
 * Runs the issue selection loop: the framed list is drawn, a key is read, and its outcome moves
 * the mark, opens an issue, rebuilds the list or leaves. One IssuePicker, local to Run, carries
 * the box, the issue numbers and the window through the helpers. The box has to be computed before
 * anything is drawn from it, and the list built before a key moves over it. The mark is a toggle,
 * so setting and removing it are the same call and must stay paired.
 */
#include "app/issue_list.h"

#include <string>

#include "app/catalogue.h"
#include "app/furniture.h"
#include "app/magazine.h"
#include "app/screen_description.h"
#include "app/screens.h"
#include "sys/keyboard.h"

namespace app {
namespace {

void ComputeGeometry(IssuePicker& picker) {
  // With MaxX 639 and MaxY 479 the box spans columns 279 to 359 and rows 159 to 324.
  picker.BoxLeft = uint16_t((Screen->MaxX >> 1) - 40);
  picker.BoxRight = uint16_t(picker.BoxLeft + 80);
  picker.BoxTop = uint16_t((Screen->MaxY >> 1) - 80);
  picker.BoxBottom = uint16_t(picker.BoxTop + 165);
}

void ClearWorkingBand() {
  Screen->Bar(0, MessageRow, Screen->MaxX, uint16_t(Screen->MaxY - 25), 0);
}

void DrawPrompt(const IssuePicker& picker) {
  ClearWorkingBand();
  CenterText(uint16_t(picker.BoxBottom + 15), PromptText);
  DrawFrame(int16_t(picker.BoxLeft), int16_t(picker.BoxTop), int16_t(picker.BoxRight),
            int16_t(picker.BoxBottom), CornerColor, EdgeColor);
}

uint16_t RowTop(const IssuePicker& picker, int row) {
  // Row 9 starts 149 below the box top and its highlight ends at 163, still inside the 165-high
  // box.
  return uint16_t(picker.BoxTop + 5 + 16 * row);
}

void DrawList(const IssuePicker& picker) {
  const ListWindow& window = picker.Window;
  Screen->Bar(uint16_t(picker.BoxLeft + 1), uint16_t(picker.BoxTop + 1),
              uint16_t(picker.BoxRight - 1), uint16_t(picker.BoxBottom - 1), 0);
  for (int row = 0; row < ListRows && window.Top + row < window.Count; ++row) {
    uint16_t number = picker.IssueList[window.Top + row];
    Screen->DrawText(uint16_t(picker.BoxLeft + 14), RowTop(picker, row),
                     "ISSUE" + IssueDigits(number));
  }
}

void ToggleRow(const IssuePicker& picker, uint16_t row) {
  uint16_t top = RowTop(picker, row);
  ToggleHighlight(int16_t(picker.BoxLeft + 14), int16_t(top), int16_t(picker.BoxRight - 8),
                  int16_t(top + 14));
}

void ToggleRow(const IssuePicker& picker) { ToggleRow(picker, picker.Window.Row); }

void BuildList(const Magazine& magazine, IssuePicker& picker) {
  picker.IssueList = BuildIssueList(magazine);
  picker.Window.Count = uint16_t(picker.IssueList.size());
}

void Rescan(Magazine& magazine, IssuePicker& picker) {
  picker.IssueList.clear();
  // MakeIdx has to run before the list is built, so that the list reflects the refreshed
  // catalogue. The window then returns to the top, because the new list may be shorter than the
  // old position.
  magazine.MakeIdx();
  BuildList(magazine, picker);
  picker.Window.Top = 0;
  picker.Window.Row = 0;
}

void FullRedraw(const IssuePicker& picker) {
  DrawPrompt(picker);
  DrawList(picker);
  ToggleRow(picker);
}

void OpenSelectedIssue(Magazine& magazine, IssuePicker& picker) {
  ClearWorkingBand();
  uint16_t number = picker.IssueList[picker.Window.Selected()];
  std::string name = "ISSUE" + IssueDigits(number) + ".MRZ";
  if (!FileExists(name)) {
    Rescan(magazine, picker);  // the index was stale
  } else if (magazine.LoadIssue(name)) {
    magazine.ShowMenu(magazine.MenuLeft, magazine.MenuTop, 0);
  }
}

// Moves the mark or the window and draws what changed, in the order the screen always has.
void MoveMark(IssuePicker& picker, uint8_t key) {
  // MoveInList overwrites Row, so the old one is kept for unmarking. A page change needs no
  // unmarking, since DrawList blanks the rows, mark included.
  uint16_t markedRow = picker.Window.Row;
  ListChange change = MoveInList(picker.Window, key);
  if (change == ListChange::Row || change == ListChange::Scroll) ToggleRow(picker, markedRow);
  if (change == ListChange::Scroll || change == ListChange::Page) DrawList(picker);
  if (change != ListChange::None) ToggleRow(picker);
}

void ActOnListKey(Magazine& magazine, IssuePicker& picker, uint8_t key) {
  switch (key) {
    case Key::Escape:
    case Key::Left:
      picker.Quit = true;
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
      MoveMark(picker, key);
      break;
  }
}

}  // namespace

void Magazine::Run() {
  IssuePicker picker;
  DrawTitleScreen();
  ComputeGeometry(picker);
  BuildList(*this, picker);
  FullRedraw(picker);
  for (;;) {
    DescribeIssueList(picker.IssueList, picker.Window.Selected());
    picker.LastKey = sys::ReadKey();
    ActOnListKey(*this, picker, picker.LastKey);
    if (picker.Quit) break;
    // OpenSelectedIssue blanks the working band, so prompt, frame and rows are drawn again; F12
    // has already redrawn its own list.
    if (picker.LastKey == Key::Enter) FullRedraw(picker);
  }
  picker.IssueList.clear();
}

}  // namespace app
