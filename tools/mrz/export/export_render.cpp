/*
 * Draws an issue's article pages and menus with the reader on the emulated PC and writes them as
 * indexed PNGs. RenderIssue checks the files it is given, puts them into a session, starts the
 * reader, loads the issue and only then opens the output folder. A Renderer then draws articles in
 * the session's ReaderBuffer and menus on its screen, and both go through one encoding and writing
 * step. The session has to stay alive throughout, since the pixels are read from its memory.
 * Faults end the run as InputError, while lesser gaps become notes in the counts.
 */
#include "tools/mrz/export/export_render.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/article_page.h"
#include "gfx/image_file.h"
#include "gfx/png_file.h"
#include "platform/byte_reader.h"
#include "tools/mrz/common/input_error.h"
#include "tools/mrz/common/input_file.h"
#include "tools/mrz/common/output_file.h"
#include "tools/mrz/export/export_picture.h"
#include "tools/mrz/export/export_session.h"
#include "tools/mrz/issue/issue_reader.h"
#include "tools/mrz/picture/palette_house.h"

namespace mrz {
namespace {

namespace fs = std::filesystem;

// The names the files get in the session's scratch folder, whatever they are called on disk.
constexpr const char* IssueName = "ISSUE001.MRZ";
constexpr const char* PictureName = "MARZIPLE.PCX";
// zlib's fastest level: pages of text on black still shrink well, and it is several times
// quicker than the default, which dominated the time of a render.
constexpr int PageCompression = 1;

// What is wrong with an issue the loader refused, in the toolkit's words where it has them.
std::string WhyRefused(const fs::path& issue, const std::string& loadFault) {
  // The issue is read a second time here, by ReadIssue instead of the reader, because its findings
  // say where the fault lies. Only the first finding of level Error is used; without one, the
  // loader's own reason stands.
  std::ifstream in(issue, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  IssueReport report = ReadIssue(bytes);
  for (const IssueFinding& finding : report.Findings) {
    if (finding.Severity == IssueFinding::Level::Error) {
      return issue.string() + ": damaged: " + finding.Where + ": " + finding.What;
    }
  }
  return issue.string() + ": " + loadFault;
}

// A path the user gave wins and is not looked up. Otherwise the issue's folder is searched in any
// case of the name, and an empty result means there is no such file. A bare "ISSUE001.MRZ" has an
// empty parent path, so "." stands in for it.
fs::path Beside(const fs::path& issue, const fs::path& given, const std::string& name) {
  if (!given.empty()) return given;
  return FindInFolder(issue.parent_path().empty() ? "." : issue.parent_path(), name);
}

// The first bytes of a file and its size; empty when it cannot be read as a regular file.
std::vector<uint8_t> Head(const fs::path& path, size_t count, uint64_t& size) {
  std::string problem = NotRegularFile(path, "a file");
  if (!problem.empty()) throw InputError(problem);
  std::error_code error;
  size = fs::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) throw InputError(path.string() + ": cannot read the file");
  std::vector<uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
  // A file shorter than count gives a shorter vector, so callers test the length before they read
  // from it.
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

// The reader takes any file of 2048 bytes or more as its font and draws nonsense with a
// picture: a font named with --font must hold a glyph table whose drawn glyphs lie inside it.
void CheckFont(const fs::path& font) {
  constexpr size_t TableBytes = 2048;  // 256 entries of 8 bytes
  uint64_t size = 0;
  std::vector<uint8_t> table = Head(font, TableBytes, size);
  // The picture test comes before the length test, so that a small picture is reported as a
  // picture and not as a short font.
  uint8_t type = table.size() >= 8 ? gfx::ImageTypeOf(table.data()) : gfx::ImageCode::Unknown;
  if (type != gfx::ImageCode::Unknown) {
    throw InputError(font.string() + ": is a picture, not a FONT.DAT (--font)");
  }
  if (table.size() < TableBytes) {
    throw InputError(font.string() + ": shorter than a FONT.DAT's glyph table of 2048 bytes");
  }
  for (size_t glyph = 0; glyph < 256; ++glyph) {
    const uint8_t* entry = &table[glyph * 8];
    bool drawn = platform::ReadU16LE(entry + 4) != 0;  // a glyph without an advance is not drawn
    // Glyph offsets count from the end of the table, so the limit is the size less 2048: in a file
    // of 10000 bytes offset 7951 passes and 7952 is refused. The subtraction cannot wrap, because
    // a full table has been read by now.
    if (drawn && platform::ReadU32LE(entry) >= size - TableBytes) {
      throw InputError(font.string() + ": not a FONT.DAT: glyph " + std::to_string(glyph) +
                       " lies past the end of the file (--font)");
    }
  }
}

// What LoadPalette reads colours from: a PCX picture with its palette at the end, an indexed
// PNG, or a raw palette (768 bytes, or 768 and a 320x200 picture). Anything else would leave
// the pages in the colours the reader happened to have.
void CheckPalette(const fs::path& palette) {
  uint64_t size = 0;
  std::vector<uint8_t> head = Head(palette, 8, size);
  uint8_t type = head.size() >= 8 ? gfx::ImageTypeOf(head.data()) : gfx::ImageCode::Unknown;
  // A raw palette has no signature to go by, so only these two exact sizes count as one.
  bool raw = size == gfx::PaletteBytes || size == gfx::PaletteAndPictureBytes;
  bool picture =
      (type == gfx::ImageCode::Pcx && size >= gfx::PcxHeaderSize + gfx::PaletteBytes + 1) ||
      type == gfx::ImageCode::Png;
  if (!raw && !picture) {
    throw InputError(palette.string() +
                     ": holds no palette (--palette takes a PCX picture, an indexed PNG or a "
                     "raw palette of 768 bytes)");
  }
}

// A pattern with a single number ignores b, as printf drops surplus arguments. With 2 and 13 the
// article pattern gives "article-02-page-013.png".
std::string Numbered(const char* pattern, int a, int b = 0) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, a, b);
  return name;
}

// Keeps references only: the session, the palette and the folder must outlive it.
class Renderer {
 public:
  Renderer(ReaderSession& session, const gfx::PngPalette& palette,
           const platform::WriteFolder& folder)
      : session_(session), palette_(palette), folder_(folder) {}

  // Breaks the article into lines, finds the top line of each page and draws the pages one by one.
  // Page numbers given by the user and used in file names start at 1, while the index into tops
  // starts at 0.
  void Article(int number, const std::optional<int>& onlyPage, RenderCounts& counts) {
    app::Magazine& magazine = session_.Magazine();
    app::ArticleLines lines = app::ViewerLines(magazine, uint16_t(number));
    int32_t pageLines = app::PageLinesOf(magazine);
    std::vector<int32_t> tops = app::PageTops(lines.LineCount(), pageLines);
    ++counts.Articles;
    for (size_t page = 0; page < tops.size(); ++page) {
      if (onlyPage && *onlyPage != int(page) + 1) continue;
      // Every page is drawn into the same ReaderBuffer, so it has to be written out before the
      // next one is drawn.
      app::DrawPageLines(magazine.ReaderBuffer, magazine.Body(), lines, tops[page], pageLines);
      Write(Numbered("article-%02d-page-%03d.png", number, int(page) + 1),
            BitmapPixels(magazine.ReaderBuffer), magazine.ReaderBuffer.Width,
            magazine.ReaderBuffer.Height, counts);
      ++counts.Pages;
    }
    // Only a note, since another article may be long enough to have the page; RenderIssue fails
    // when none has it.
    if (onlyPage && *onlyPage > int(tops.size())) {
      counts.Notes.push_back("article " + std::to_string(number) + " has " +
                             std::to_string(tops.size()) + " pages, no page " +
                             std::to_string(*onlyPage));
    }
  }

  void Menu(int number, RenderCounts& counts) {
    app::Magazine& magazine = session_.Magazine();
    // Menus share the one screen, so what the last one left must go before a smaller one is drawn
    // over it.
    app::Screen->Clear(0);
    uint16_t width = 0, height = 0;
    // Opened at column 0, row 0, so that the picture can be cut from the top left corner of the
    // screen.
    magazine.OpenMenu(0, 0, uint16_t(number), width, height);
    if (magazine.Kind != gfx::KindOwning) {
      counts.Notes.push_back("menu " + std::to_string(number) + " has nothing the reader draws");
      return;
    }
    platform::FrameView frame = session_.Machine().Frame();
    // The cut is 11 pixels wider and 6 higher than the size OpenMenu reports, but never larger
    // than the screen. At 640 pixels across, a width of 200 gives 211, and 635 gives 640 instead
    // of 646. The sum is made in 32 bits, so it cannot wrap as a 16-bit one could.
    uint32_t w = std::min<uint32_t>(uint32_t(width) + 11, frame.Width);
    uint32_t h = std::min<uint32_t>(uint32_t(height) + 6, frame.Height);
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
      // Screen rows lie BytesPerLine apart, which need not equal the width; the copy packs them
      // without gaps.
      std::copy_n(frame.Vram + size_t(y) * frame.BytesPerLine, w,
                  pixels.begin() + long(y) * long(w));
    }
    Write(Numbered("menu-%02d.png", number), pixels, w, h, counts);
    ++counts.Menus;
  }

 private:
  static std::vector<uint8_t> BitmapPixels(const gfx::Bitmap& bitmap) {
    std::vector<uint8_t> pixels(size_t(bitmap.Width) * bitmap.Height);
    for (uint32_t y = 0; y < bitmap.Height; ++y) {
      // Each row is located through RowStart, so the copy does not depend on how the rows are
      // spaced in the bitmap's memory.
      const uint8_t* row = sys::HugeReadable(
          sys::HugePtr{bitmap.Origin + bitmap.RowStart[y], bitmap.PixelSel}, bitmap.Width);
      std::copy_n(row, bitmap.Width, pixels.begin() + long(y) * bitmap.Width);
    }
    return pixels;
  }

  // The picture is encoded whole before anything is written, so an encoding error leaves no output
  // under this name. The path and the file count are added last and thus cover only files that
  // were written.
  void Write(const std::string& name, const std::vector<uint8_t>& pixels, uint32_t width,
             uint32_t height, RenderCounts& counts) {
    std::vector<uint8_t> png;
    std::string error;
    fs::path path = folder_.PathOf(name);
    if (!gfx::EncodeIndexedPng(width, height, pixels.data(), width, palette_, png, error,
                               PageCompression)) {
      throw InputError(path.string() + ": " + error);
    }
    WriteOutput(folder_, name, png);
    counts.Outputs.push_back(path.string());
    ++counts.Files;
  }

  ReaderSession& session_;
  const gfx::PngPalette& palette_;
  const platform::WriteFolder& folder_;
};

}  // namespace

// For an unknown mode width and height are left as they were, so the result must be checked before
// they are used.
bool ModeSize(uint16_t mode, int& width, int& height) {
  switch (mode) {
    case 0x101:
      width = 640, height = 480;
      return true;
    case 0x103:
      width = 800, height = 600;
      return true;
    case 0x105:
      width = 1024, height = 768;
      return true;
    case 0x107:
      width = 1280, height = 1024;
      return true;
    default:
      return false;
  }
}

RenderCounts RenderIssue(const fs::path& issue, const RenderOptions& options,
                         const fs::path& folder) {
  RenderCounts counts;
  if (!options.Font.empty()) CheckFont(options.Font);
  if (!options.Palette.empty()) CheckPalette(options.Palette);
  uint64_t issueSize = 0;
  // Asks for no bytes: the call only makes sure that the issue is a readable regular file and gets
  // its size, so that an oversized one is refused before a session exists.
  Head(issue, 0, issueSize);
  if (issueSize > IssueSizeLimit) {
    throw InputError(issue.string() + ": " + std::to_string(issueSize) +
                     " bytes; an issue datafile may have at most " + SizeText(IssueSizeLimit));
  }
  fs::path font = Beside(issue, options.Font, "FONT.DAT");
  if (font.empty()) throw InputError(issue.string() + ": no FONT.DAT next to it; give --font");
  // Unlike the font, the picture may be missing; the pages then get the house palette and a note
  // says so.
  fs::path picture = Beside(issue, options.Palette, "marziple.pcx");
  ReaderSession session;
  session.Provide(issue, IssueName);
  session.Provide(font, "FONT.DAT");
  if (!picture.empty()) session.Provide(picture, PictureName);
  // Files must be provided before this call, because the reader's start-up reads FONT.DAT from the
  // scratch folder.
  std::string fault = session.Start(options.Mode);
  if (!fault.empty())
    throw InputError(font.string() + ": the reader cannot start with it: " + fault);
  fault = session.LoadIssue(IssueName);
  if (!fault.empty()) throw InputError(WhyRefused(issue, fault));
  gfx::PngPalette palette = HousePalette(gfx::Rgb{0, 0, 0});
  if (picture.empty()) {
    counts.Notes.push_back("no marziple.pcx next to the issue: the pages use the house palette");
  } else {
    palette = ReaderPalette(PictureName);
  }

  // Opened only after the issue has loaded, so a refused issue leaves no empty output folder
  // behind.
  platform::WriteFolder out = OpenOutputBelow(OpenOutputFolder(folder), issue.stem());
  Renderer renderer(session, palette, out);
  app::Magazine& magazine = session.Magazine();
  // Articles count from 0: an issue with 3 of them takes 0 to 2.
  if (options.Article && *options.Article >= magazine.ArticleCount) {
    throw InputError(issue.string() + ": has " + std::to_string(magazine.ArticleCount) +
                     " articles, no article " + std::to_string(*options.Article));
  }
  for (int a = 0; a < magazine.ArticleCount; ++a) {
    if (!options.Article || *options.Article == a) renderer.Article(a, options.Page, counts);
  }
  // Asking for one article or one page leaves the menus out.
  if (!options.Article && !options.Page) {
    for (int k = 0; k < magazine.MenuCount; ++k) renderer.Menu(k, counts);
  }
  // Asked for a page no article has, the run wrote nothing: that is a mistake, as an article
  // the issue does not have is.
  if (options.Page && counts.Pages == 0) {
    throw InputError(issue.string() + ": no article" +
                     (options.Article ? " " + std::to_string(*options.Article) : "") +
                     " has a page " + std::to_string(*options.Page));
  }
  return counts;
}

}  // namespace mrz
