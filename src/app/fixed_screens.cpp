#include "app/fixed_screens.h"

#include "app/catalogue.h"
#include "app/furniture.h"
#include "app/lower_screen.h"
#include "app/magazine.h"
#include "app/screen_description.h"
#include "gfx/image_file.h"
#include "sys/keyboard.h"

namespace app {
namespace {

// Discards the keys already waiting, then waits for a fresh one.
void WaitForAnyKey() {
  while (sys::KeyPressed()) sys::ReadKey();
  sys::ReadKey();
}

}  // namespace

void Magazine::DrawTitleScreen() {
  DrawTitleBar(MagazineTitle);
  if (!FileExists("marziple.pcx")) Fatal(6, "Could not find MARZIPLE.PCX.");
  gfx::LoadPalette(Screen->Palette, "marziple.pcx");
  Screen->SetPalette();
  CenterText(uint16_t(Screen->MaxY - 15), NoticeLine);
  // The bitmap may still hold the last menu's canvas, and a picture of a kind other than PCX
  // loads as nothing: the title screen is then shown without its picture.
  Free();
  if (LoadImage("marziple.pcx") && Kind == gfx::KindOwning) {
    Screen->CopyRect(uint16_t(uint16_t(Screen->Width - Width) >> 1), 20, *this, 0, 0, MaxX, MaxY);
  }
}

void Magazine::ShowAbout() {
  uint16_t left = uint16_t((Screen->MaxX >> 1) - 152);
  uint16_t right = uint16_t((Screen->MaxX >> 1) + 152);
  DrawFrame(int16_t(left), 115, int16_t(right), 170, CornerColor, EdgeColor);
  CenterText(120, AboutName);
  CenterText(135, AboutVersion);
  CenterText(150, AboutBuilt);
  DescribeAbout();
  WaitForAnyKey();
  Screen->Bar(left, 115, right, 170, 0);
}

void Magazine::ShowCredits() {
  uint16_t maxX = Screen->MaxX;
  uint16_t maxY = Screen->MaxY;
  SavedLowerScreen saved(uint16_t(maxY - ReaderBuffer.MaxY));
  Screen->Clear(0);
  gfx::LoadPalette(Screen->Palette, "Credits.pcx");
  Screen->SetPalette();
  if (CreditsPicture.Kind == gfx::KindOwning) {
    Screen->CopyRect(uint16_t(uint16_t(maxX - CreditsPicture.MaxX) >> 1),
                     uint16_t(uint16_t(maxY - CreditsPicture.MaxY) >> 1), CreditsPicture, 0, 0,
                     CreditsPicture.MaxX, CreditsPicture.MaxY);
  }
  DescribeCredits();
  WaitForAnyKey();
  Screen->Clear(0);
  DrawTitleScreen();
  saved.Restore();
}

}  // namespace app
