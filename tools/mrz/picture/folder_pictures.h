#pragma once
// The magazine's two pictures as the reader places them, and what an author should be warned
// of: a title picture that reaches into the article window (the reader cuts it off there), a
// Credits entry in a folder without the credits picture (the reader shows a black screen).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/mrz/issue/issue_reader.h"

namespace mrz {

// The title picture is drawn centred, from row 20 down; the article window's frame begins at
// row 140 at 640x480 (a few rows lower at the larger modes). So a title of at most 640 by 120
// pixels shows whole on every screen of the reader.
inline constexpr uint32_t TitleTopRow = 20;
inline constexpr uint32_t ArticleFrameRow = 140;
inline constexpr uint32_t TitleMaxWidth = 640;
inline constexpr uint32_t TitleMaxHeight = ArticleFrameRow - TitleTopRow;

struct PictureSize {
  uint32_t Width = 0;
  uint32_t Height = 0;
};

// The size a PCX file's header gives, or nothing for a file that is not a PCX picture.
std::optional<PictureSize> PcxSize(const std::filesystem::path& pcx);

// Whether a file name is the title picture's (MARZIPLE.PCX, in any case).
bool IsTitlePictureName(const std::filesystem::path& name);

// What is wrong with a title picture of this size, or "".
std::string TitlePictureProblem(PictureSize size);

// The warnings about the folder an issue lies in, for the issue's report; SHOWN names the
// folder in them when it is not the one the file lies in (an archive unpacked for reading).
std::vector<IssueFinding> FolderFindings(const std::filesystem::path& issue,
                                         const IssueReport& report, const std::string& shown = "");

}  // namespace mrz
