#pragma once
// Texts for an issue: article sources in UTF-8 turned into the reader's article text, and short
// texts (titles, menu entries) mapped to code page 437, the font's character set.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mrz {

// An article source: paragraphs separated by one or more blank lines. Each paragraph becomes
// its lines joined with one blank (trailing blanks dropped, the leading blanks of a
// continuation line too) and ends with a carriage return (13), where the reader starts a new
// paragraph. A UTF-8 byte order mark and CR LF line ends are accepted. Throws InputError
// naming FILE:LINE:COLUMN for bytes that are not UTF-8 and for characters that code page 437
// has no byte for (InputErrors naming each when there are several, up to ErrorLimit). The text is
// made in the source's own buffer, which it takes over.
//
// The exact reading keeps everything a text can hold, for sources extracted from an issue:
// each paragraph is one line taken as it stands (blanks and all, an empty line an empty
// paragraph), paragraphs are separated by one empty line. Either reading can leave the last
// paragraph open (no paragraph end after it) and take the symbol for null, U+2400, as byte 0.
struct TextReading {
  bool Exact = false;
  bool OpenEnd = false;
  bool NullBytes = false;
};
std::vector<uint8_t> ArticleTextFromUtf8(std::vector<uint8_t> source, const std::string& fileName,
                                         TextReading reading = {});
std::vector<uint8_t> ArticleTextFromUtf8(std::string_view source, const std::string& fileName,
                                         TextReading reading = {});

// Whether the plain reading of the text's paragraphs, as the export writes them, gives the text
// back; where it does not, the export asks for the exact reading.
bool PlainReadingKeeps(std::span<const uint8_t> text);

// A one-line text in code page 437. Throws InputError starting with `what` for bytes that are
// not UTF-8, characters without a code page 437 byte and line breaks; nullBytes takes U+2400
// as byte 0.
std::vector<uint8_t> Cp437Line(const std::string& text, const std::string& what,
                               bool nullBytes = false);

// Code page 437 bytes as UTF-8, for showing texts of an issue.
std::string Utf8FromCp437(const std::vector<uint8_t>& bytes);
std::string Utf8FromCp437(const uint8_t* bytes, size_t count);

}  // namespace mrz
