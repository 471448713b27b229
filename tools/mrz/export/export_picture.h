#pragma once
// Pictures and palettes for the exports, loaded by the reader's own image code on the emulated
// PC: the title picture as a PNG, and the palette the reader's screen takes from a file.
#include <filesystem>
#include <optional>
#include <string>

#include "gfx/png_file.h"
#include "tools/mrz/export/export_formats.h"

namespace mrz {

class ReaderSession;

// The palette LoadPalette fills from dosName in the session's folder, in 8-bit levels.
gfx::PngPalette ReaderPalette(const std::string& dosName);

// The picture the reader's LoadImage decodes from a PCX file, in that file's palette. Empty,
// with the reason in error, when it cannot be read.
std::optional<TitlePicture> LoadTitlePicture(const std::filesystem::path& pcx, std::string& error);

// The file called name in folder, found in any case (the reader's names are DOS names);
// empty when there is none.
std::filesystem::path FindInFolder(const std::filesystem::path& folder, const std::string& name);

}  // namespace mrz
