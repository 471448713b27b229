#pragma once
// The Magazine: the application object. It owns the catalogue flags, the loaded issue (body
// block, tables, titles), the article line table and the two embedded bitmaps; its own pixels
// hold the title picture or the menu canvas of the menu opened last.
#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/bitmap.h"

namespace app {

inline constexpr int MenuCapacity = 28;
inline constexpr int ArticleCapacity = 99;  // ArticleOffset needs one more entry for the end
inline constexpr int TitleCapacity = 80;
inline constexpr int IssueSlots = 999;
inline constexpr int LineSlots = 1024;

// The publisher's address in the "No Issues detected" messages.
inline constexpr std::string_view PublisherAddress = "http://www.marziplex.example/";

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
  int32_t LineStart[LineSlots] = {};
  uint8_t IssuePresent[IssueSlots] = {};  // entry n - 1 is the flag of issue n
  uint8_t ArticleTitle[ArticleCapacity + 1][TitleCapacity + 1] = {};
  app::ReaderBuffer ReaderBuffer;
  gfx::Bitmap CreditsPicture;

  Magazine();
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

  uint32_t BodyLength() const { return ArticleOffset[ArticleCount]; }
  std::string Title(int article) const;

 private:
  void ReadIndex();
  void RunFirstStartSequence();
};

// Clears the text screen and homes the cursor.
void ClearTextScreen();

}  // namespace app
