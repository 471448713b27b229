/*
 * Turns a font file into the reader's font file in one call, BuildFont. The input is unpacked into
 * memory, and its first bytes decide which parser gets it, with the outline renderer taking what
 * no signature matches. The parsed glyphs are measured, and only then encoded and written, so a
 * font that is refused leaves no output. Parsers report failure by throwing FontError, which
 * BuildFont turns into its error text and a false result.
 */
#include "tools/mrz/font/font_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/mrz/common/output_file.h"
#include "tools/mrz/font/font_sources.h"

namespace mrz {

namespace {

// 32 MiB, counted after decompression, so a small compressed file cannot fill the memory.
inline constexpr size_t LargestFontFile = size_t(32) << 20;

// The whole file, uncompressed when it is gzip-compressed (zlib reads plain files unchanged).
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw FontError(path + ": cannot open: " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    int got = gzread(file, buffer, sizeof buffer);
    if (got < 0) {
      // The gzFile is a plain handle with no destructor, so it must be closed by hand before each
      // throw.
      gzclose(file);
      throw FontError(path + ": cannot read: damaged compressed data");
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (bytes.size() > LargestFontFile) {
      gzclose(file);
      throw FontError(path + ": larger than any font the reader could use");
    }
  }
  gzclose(file);
  return bytes;
}

// The size is compared first, because std::equal would otherwise read past the end of a shorter
// file.
bool StartsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

SourceFont ReadFontSource(const std::string& path, int pixelSize) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  if (StartsWith(bytes, {0x36, 0x04})) return ReadPsf(bytes, path, false);
  if (StartsWith(bytes, {0x72, 0xB5, 0x4A, 0x86})) return ReadPsf(bytes, path, true);
  if (StartsWith(bytes, {'S', 'T', 'A', 'R', 'T', 'F', 'O', 'N', 'T'})) {
    return ReadBdf(bytes, path);
  }
  return ReadOutline(bytes, path, pixelSize);
}

bool BuildFont(const FontOptions& options, std::string& error, std::vector<std::string>& notes) {
  SourceFont font;
  try {
    font = ReadFontSource(options.Input, options.PixelSize);
  } catch (const FontError& refused) {
    error = refused.what();
    return false;
  }
  InkBand band = MeasureInk(font);
  // Top and Bottom are measured from the baseline: a Top of 12 and a Bottom of -4 make 16 rows,
  // one more than the cell's 15, so the font is refused unless AllowTall is set.
  if (band.Rows() > CellRows && !options.AllowTall) {
    error = options.Input + ": the glyphs are " + std::to_string(band.Rows()) +
            " rows tall (from " + std::to_string(band.Top) + " rows above the baseline to " +
            std::to_string(-band.Bottom) + " below); a text line of the reader has " +
            std::to_string(CellRows) +
            (font.Kind == "outline" ? " (choose a smaller --size, or --allow-tall)"
                                    : " (use --allow-tall to keep them, cut where drawn)");
    return false;
  }
  if (font.Kind == "outline") {
    notes.push_back("rendered at " + std::to_string(font.PixelSize) + " pixels, the glyphs " +
                    std::to_string(band.Rows()) + " rows tall");
  }
  std::vector<uint8_t> bytes = EncodeFont(font, options, notes);
  return WriteFileAtomically(options.Output, bytes, error);
}

}  // namespace mrz
