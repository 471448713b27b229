#pragma once
// mrz render's work on one issue: every page of every article as the reader's viewer shows it in
// a screen mode, and every menu as the reader draws it, as indexed PNGs in the title picture's
// palette. The reader itself does the work on the emulated PC: its start-up sizes the reader
// buffer for the mode, its loader reads the issue, its line breaking and text drawing make the
// pages, its OpenMenu draws the menus.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mrz {

struct RenderOptions {
  std::filesystem::path Font;     // FONT.DAT; empty: the one next to the issue
  std::filesystem::path Palette;  // marziple.pcx; empty: the one next to the issue
  uint16_t Mode = 0x101;
  std::optional<int> Article;  // only this article (numbered from 0)
  std::optional<int> Page;     // only this page of each article (numbered from 1)
};

struct RenderCounts {
  int Articles = 0;
  int Pages = 0;
  int Menus = 0;
  int Files = 0;
  std::vector<std::string> Outputs;  // the paths of the files written
  std::vector<std::string> Notes;
};

// The screen size of a mode (0x101 640x480 ... 0x107 1280x1024); false for other modes.
bool ModeSize(uint16_t mode, int& width, int& height);

// Renders into FOLDER/NAME/ (FOLDER is the output folder the user named, made when missing; a
// link at NAME is refused): article-NN-page-KKK.png and menu-NN.png. Throws InputError naming
// the file and the fault when the issue, the font or an output cannot be used.
RenderCounts RenderIssue(const std::filesystem::path& issue, const RenderOptions& options,
                         const std::filesystem::path& folder);

}  // namespace mrz
