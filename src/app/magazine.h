#pragma once
// The Magazine: the application object. It owns the catalogue flags, the loaded issue (body
// block, tables, titles), the article line table and the two embedded bitmaps; its own pixels
// hold the title picture or the menu canvas of the menu opened last.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/vesa_screen.h"

namespace app {

inline constexpr int MenuCapacity = 28;
inline constexpr int ArticleCapacity = 99;  // ArticleOffset needs one more entry for the end
inline constexpr int TitleCapacity = 80;
inline constexpr int IssueSlots = 999;
inline constexpr int LineSlots = 1024;

// The publisher's address in the "No Issues detected" messages.
inline constexpr std::string_view PublisherAddress = "http://www.marziplex.example/";

// The one screen, created by Magazine.Init and disposed of by Magazine.Done (a fatal error leaves
// it to the end of the program).
extern std::unique_ptr<gfx::VesaScreen> Screen;

// The off-screen page of the article viewer, sized from the screen at start-up.
class ReaderBuffer : public gfx::Bitmap {};

class Magazine : public gfx::Bitmap {
 public:
  uint16_t MenuLeft = 0;
  uint16_t MenuTop = 0;
  uint16_t BodySel = 0;
  uint8_t MenuCount = 0;
  uint8_t ArticleCount = 0;
  uint32_t MenuOffset[MenuCapacity] = {};
  uint32_t ArticleOffset[ArticleCapacity + 1] = {};
  // Body offsets of the line starts of the article on screen; starts with 1024 entries and
  // grows for longer articles.
  std::vector<int32_t> LineStart = std::vector<int32_t>(LineSlots, 0);
  uint8_t IssuePresent[IssueSlots] = {};  // entry n - 1 is the flag of issue n
  uint8_t ArticleTitle[ArticleCapacity + 1][TitleCapacity + 1] = {};
  app::ReaderBuffer ReaderBuffer;
  gfx::Bitmap CreditsPicture;

  Magazine();
  Magazine(const Magazine&) = delete;
  Magazine& operator=(const Magazine&) = delete;
  ~Magazine() override;

  // Start-up: the catalogue, the font, the screen, the reader buffer and the keyboard.
  void Init();
  // The issue selection screen: returns when the user leaves the list.
  void Run();
  // Shutdown: releases the bitmaps, puts back the video mode and the keyboard.
  void Done();

  // Ends the program with a numbered error code and a message on the text screen.
  [[noreturn]] static void Fatal(uint16_t code, std::string_view message);

  // The catalogue: rebuilds IssuePresent from the directory and writes MRZ.IDX.
  void MakeIdx();
  // The issue datafile: loads and unscrambles an issue. False on a wrong signature.
  bool LoadIssue(std::string_view name);

  // The screens: title, issue list, menus, article viewer, about and credits.
  void DrawTitleScreen();
  // Depth counts the menus open below this one; a submenu deeper than MaxMenuDepth (menus.h)
  // is not opened.
  void ShowMenu(uint16_t x, uint16_t y, uint16_t menu, uint16_t depth = 0);
  void OpenMenu(uint16_t x, uint16_t y, uint16_t menu, uint16_t& width, uint16_t& height);
  void ViewArticle(uint16_t article);
  void ShowAbout();
  void ShowCredits();
  // The wave landscape of the hidden key sequence; returns with the key that ended it waiting.
  void RunWaveEffect();

  uint32_t BodyLength() const { return ArticleOffset[ArticleCount]; }
  // The loaded issue's unscrambled body; empty when none is loaded.
  std::span<const uint8_t> Body() const;
  std::string Title(int article) const;

 private:
  void ReadIndex();
  void CreateReaderBuffer();
  void RunFirstStartSequence();
  // Creates Screen, detects VESA and sets the mode the first parameter asks for.
  void SetUpScreen();
};

// Clears the text screen and homes the cursor.
void ClearTextScreen();

}  // namespace app
