#include "tools/mrz/font/font_specimen.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/font.h"
#include "gfx/png_file.h"
#include "platform/machine.h"
#include "tools/mrz/common/codepage.h"
#include "tools/mrz/picture/palette_house.h"

namespace mrz {

namespace {

inline constexpr int Margin = 8;
inline constexpr int LineHeight = 15;  // the reader's text line
inline constexpr int LineGap = 5;
inline constexpr int CodesPerRow = 16;
inline constexpr uint8_t Background = 0;
inline constexpr uint8_t AdvanceBox = 1;  // shows each character's advance width
inline constexpr uint8_t Guide = 2;

// The house palette over black (the text ramp 253 to 255, its highlighted form 249 to 251),
// with two dark blues of the art's entries for the specimen's boxes and guides.
gfx::PngPalette SpecimenPalette() {
  gfx::PngPalette palette = HousePalette(gfx::Rgb{0, 0, 0});
  palette[AdvanceBox] = {24, 32, 56};
  palette[Guide] = {48, 64, 112};
  return palette;
}

// Text in code page 437, from UTF-8; characters the code page lacks are left out.
std::string Cp437(const std::string& utf8) {
  std::string text;
  size_t at = 0;
  while (at < utf8.size()) {
    std::optional<char32_t> character = NextUtf8(utf8, at);
    if (!character) {
      ++at;
      continue;
    }
    if (std::optional<uint8_t> code = UnicodeToCp437(*character)) text += char(*code);
  }
  return text;
}

std::string Hex2(int value) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[value >> 4], digits[value & 15]};
}

const std::vector<std::string>& SampleLines() {
  static const std::vector<std::string> lines = {
      Cp437("The quick brown fox jumps over the lazy dog. 0123456789"),
      Cp437("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG! (?) [%] {&} <#> @$ \"'`^~ +-*/=_|\\"),
      Cp437("Ärger über Öl? Señor, niño, garçon, élève, Ça va, Åse, Æbleø, £5, ¥, ½ ¼ ¿¡ «»"),
      Cp437("┌──┬──┐ ╔══╦══╗ ░░▒▒▓▓██ αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■"),
  };
  return lines;
}

// The specimen: a grid of all 256 codes, each over a box as wide as its advance, then sample
// lines, the last one in the highlight colours as a marked menu row shows it.
class Specimen {
 public:
  Specimen() {
    for (int code = 0; code < 256; ++code) {
      column_ = std::max<int>(column_, gfx::FontTable[code].Advance + 4);
    }
    column_ = std::max(column_, 10);
    label_ = std::max<int>(gfx::TextWidth("FF"), 12) + 8;
    width_ = Margin * 2 + label_ + CodesPerRow * column_;
    for (const std::string& line : SampleLines()) {
      width_ = std::max<int>(width_, Margin * 2 + gfx::TextWidth(line));
    }
    int rows = 256 / CodesPerRow + int(SampleLines().size()) + 2;
    height_ = Margin * 2 + rows * (LineHeight + LineGap);
  }

  bool Draw(gfx::Bitmap& bitmap) {
    if (!bitmap.Create(uint16_t(width_), uint16_t(height_))) return false;
    bitmap.Clear(Background);
    int y = Margin;
    for (int first = 0; first < 256; first += CodesPerRow) {
      DrawCodeRow(bitmap, first, y);
      y += LineHeight + LineGap;
    }
    y += LineGap;
    for (const std::string& line : SampleLines()) {
      bitmap.DrawText(Margin, uint16_t(y), line);
      y += LineHeight + LineGap;
    }
    bitmap.DrawText(Margin, uint16_t(y), SampleLines()[0]);
    Highlight(bitmap, y);
    return true;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void DrawCodeRow(gfx::Bitmap& bitmap, int first, int y) {
    bitmap.DrawText(Margin, uint16_t(y), Hex2(first));
    for (int i = 0; i < CodesPerRow; ++i) {
      int code = first + i;
      int x = Margin + label_ + i * column_;
      uint16_t advance = gfx::FontTable[code].Advance;
      // The 15-row line as a guide at the left, the advance as a box.
      bitmap.Bar(uint16_t(x - 1), uint16_t(y), uint16_t(x - 1), uint16_t(y + LineHeight - 1),
                 Guide);
      if (advance > 0) {
        bitmap.Bar(uint16_t(x), uint16_t(y), uint16_t(x + advance - 1),
                   uint16_t(y + LineHeight - 1), AdvanceBox);
      }
      bitmap.DrawText(uint16_t(x), uint16_t(y), std::string(1, char(code)));
    }
  }

  // Recolours a line's text in place, 253-255 to 249-251.
  void Highlight(gfx::Bitmap& bitmap, int y) {
    for (int row = y; row < y + LineHeight; ++row) {
      for (int x = 0; x < width_; ++x) {
        uint8_t pixel = bitmap.GetPixel(uint16_t(x), uint16_t(row));
        if (pixel >= 253) bitmap.PutPixel(uint16_t(x), uint16_t(row), uint8_t(pixel - 4));
      }
    }
  }

  int column_ = 0;
  int label_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// A scratch folder that the emulated PC sees as its directory, with the font as FONT.DAT. It
// is made under a name nobody can foresee (mkdtemp), private to the user, so that nothing
// planted in the temporary folder can stand in its place.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mrz-font-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> Scaled(gfx::Bitmap& bitmap, int scale) {
  uint32_t width = uint32_t(bitmap.Width) * scale;
  std::vector<uint8_t> pixels(size_t(width) * bitmap.Height * scale);
  for (uint32_t y = 0; y < uint32_t(bitmap.Height) * scale; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      pixels[size_t(y) * width + x] = bitmap.GetPixel(uint16_t(x / scale), uint16_t(y / scale));
    }
  }
  return pixels;
}

// Draws the specimen on the current machine; the font is FONT.DAT in its directory.
bool DrawAndWrite(const SpecimenOptions& options, std::string& error) {
  if (!gfx::LoadFont("FONT.DAT")) {
    error = options.Font + ": cannot be loaded (no memory for its glyphs)";
    return false;
  }
  Specimen specimen;
  gfx::Bitmap bitmap;
  bool drawn = specimen.Draw(bitmap);
  gfx::FreeFont();
  if (!drawn) {
    error = options.Font + ": its specimen would be " + std::to_string(specimen.Width()) + "x" +
            std::to_string(specimen.Height()) + " pixels, more than a bitmap holds";
    return false;
  }
  std::vector<uint8_t> pixels = Scaled(bitmap, options.Scale);
  return gfx::WriteIndexedPng(options.Output, uint32_t(bitmap.Width) * options.Scale,
                              uint32_t(bitmap.Height) * options.Scale, pixels.data(),
                              size_t(bitmap.Width) * options.Scale, SpecimenPalette(), error);
}

}  // namespace

bool WriteSpecimen(const SpecimenOptions& options, std::string& error) {
  if (options.Scale < 1 || options.Scale > 16) {
    error = "--scale " + std::to_string(options.Scale) + ": give 1 to 16";
    return false;
  }
  ScratchFolder folder;
  if (folder.Path().empty()) {
    error = "cannot make a scratch folder in " + std::filesystem::temp_directory_path().string() +
            ": " + std::strerror(errno);
    return false;
  }
  std::error_code copyError;
  std::filesystem::copy_file(options.Font, folder.Path() / "FONT.DAT", copyError);
  if (copyError) {
    error = options.Font + ": cannot read: " + copyError.message();
    return false;
  }
  platform::MachineConfig config;
  config.Directory = folder.Path();
  config.Terminal = false;  // the errors are told below, naming the font as given
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  try {
    return DrawAndWrite(options, error);
  } catch (const platform::ProgramExit& exit) {
    gfx::FontSel = 0;  // the machine that held it is going
    error =
        options.Font + (exit.Status == 100
                            ? std::string(": damaged: shorter than its 2048-byte glyph table")
                            : ": cannot be read (I/O error " + std::to_string(exit.Status) + ")");
  } catch (const platform::Fault& fault) {
    gfx::FontSel = 0;
    error = options.Font + ": damaged: " + fault.what();
  }
  return false;
}

}  // namespace mrz
