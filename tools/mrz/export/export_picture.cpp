/*
 * Runs the reader's own image code on the emulated PC to turn a PCX file into a PNG and a palette
 * file into 8-bit colours, and finds files whatever the case of their names. LoadTitlePicture sets
 * up a session of its own and turns what stops the reader into a message. ReaderPalette needs a
 * session that the caller has already started and given the file.
 */
#include "tools/mrz/export/export_picture.h"

#include <strings.h>

#include "gfx/image_file.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/export/export_session.h"

namespace mrz {

namespace fs = std::filesystem;

gfx::PngPalette ReaderPalette(const std::string& dosName) {
  // Zeroed first, so that an entry LoadPalette does not fill still has a defined level.
  uint8_t levels[256][3] = {};
  gfx::LoadPalette(levels, dosName);
  gfx::PngPalette palette{};
  for (int i = 0; i < 256; ++i) {
    palette[size_t(i)] = {gfx::WidenDacLevel(levels[i][0]), gfx::WidenDacLevel(levels[i][1]),
                          gfx::WidenDacLevel(levels[i][2])};
  }
  return palette;
}

std::optional<TitlePicture> LoadTitlePicture(const fs::path& pcx, std::string& error) {
  try {
    ReaderSession session;
    session.Provide(pcx, "MARZIPLE.PCX");
    // Started without a mode, the session skips the reader's Init, so no FONT.DAT is needed here.
    session.Start();
    gfx::Bitmap& bitmap = session.Magazine();
    if (!bitmap.LoadImage("MARZIPLE.PCX") || bitmap.Kind != gfx::KindOwning) {
      error = pcx.string() + ": not a PCX picture the reader can load";
      return std::nullopt;
    }
    gfx::PngPalette palette = ReaderPalette("MARZIPLE.PCX");
    TitlePicture picture;
    picture.Width = bitmap.Width;
    picture.Height = bitmap.Height;
    std::vector<uint8_t> pixels(size_t(picture.Width) * picture.Height);
    for (uint32_t y = 0; y < picture.Height; ++y) {
      for (uint32_t x = 0; x < picture.Width; ++x) {
        pixels[y * picture.Width + x] = bitmap.GetPixel(uint16_t(x), uint16_t(y));
      }
    }
    std::string why;
    if (!gfx::EncodeIndexedPng(picture.Width, picture.Height, pixels.data(), picture.Width, palette,
                               picture.Png, why)) {
      error = pcx.string() + ": " + why;
      return std::nullopt;
    }
    return picture;
  } catch (const InputError& failure) {
    // An InputError from Provide already names the file, so no path is put before it.
    error = failure.what();
  } catch (const platform::ProgramExit& exit) {
    error = pcx.string() + ": damaged: " + ReaderStopReason(exit.Status);
  } catch (const platform::Fault& fault) {
    error = pcx.string() + ": damaged: " + fault.what();
  }
  return std::nullopt;
}

fs::path FindInFolder(const fs::path& folder, const std::string& name) {
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop and so an empty path,
  // not an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (::strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) return entry.path();
  }
  return {};
}

}  // namespace mrz
