#pragma once
// The issue datafile: its layout, the generator that scrambles its body, and the unscrambler.
// Magazine::LoadIssue (declared in magazine.h, defined in issue_file.cpp) reads a file into the
// Magazine; the toolkit writes and inspects files with the same constants and generator.
//
// Layout (all numbers little-endian):
//   0   9  signature "MARZIPLEX", any mix of case
//   9   7  not interpreted
//   16  4  Seed of the generator
//   20  2  MenuLeft       22  2  MenuTop
//   24  1  MenuCount M    25  1  ArticleCount A
//   26     M menu offsets, then A article offsets, 32 bits each, counted from the body's start
//          A titles, each a length byte and that many characters
//          the scrambled body, up to the end of the file
// The body holds the menu records and the article texts; article i runs from its offset up to
// the next article's (the last one to the end of the body).
#include <cstdint>
#include <span>
#include <string_view>

namespace app {

inline constexpr std::string_view IssueSignature = "MARZIPLEX";
inline constexpr uint32_t SignatureLength = 9;
inline constexpr uint32_t SeedOffset = 16;
inline constexpr uint32_t HeaderLength = 20;  // signature, the uninterpreted bytes, Seed
inline constexpr uint32_t TablesOffset = 26;  // after MenuLeft, MenuTop and the two counts

// Menu records in the body: entries back to back, each either a separator (a 0 byte) or a
// length byte (1 to 81), the text, a kind and an argument. A record ends with its closing
// entry, kind 255 with argument 255.
namespace MenuKind {
inline constexpr uint8_t Submenu = 0;      // argument: menu number
inline constexpr uint8_t Article = 1;      // argument: article number
inline constexpr uint8_t Special = 2;      // argument: one of the SpecialArg values below
inline constexpr uint8_t Separator = 128;  // marks separators in the menu's navigation list
inline constexpr uint8_t Close = 255;      // closes the menu
}  // namespace MenuKind
namespace SpecialArg {
inline constexpr uint8_t Credits = 0;
inline constexpr uint8_t About = 1;
}  // namespace SpecialArg
inline constexpr uint8_t CloseArgument = 255;
inline constexpr uint8_t MaxEntryText = 81;
inline constexpr int MaxMenuEntries = 19;  // separators and the closing entry included

// Byte 13 ends a paragraph of an article's text.
inline constexpr uint8_t ParagraphEnd = 13;

// The body's generator: a 32-bit linear congruential generator. It steps first and then
// gives the upper 32 bits of the new state times 255, so its values lie in 0 to 254.
inline constexpr uint32_t ScrambleMultiplier = 134775813;  // 08088405h
inline constexpr uint32_t ScrambleIncrement = 1;

inline constexpr uint32_t ScrambleStep(uint32_t state) {
  return uint32_t(state * ScrambleMultiplier + ScrambleIncrement);
}

// (state * 255) div 2^32 without a 64-bit product: state * 255 = state * 2^8 - state, whose
// upper word is the top byte of the state, less one when the low word borrows.
inline constexpr uint8_t ScrambleValue(uint32_t state) {
  return uint8_t((state >> 24) - (uint32_t(state << 8) < state ? 1 : 0));
}

// Body byte j is stored as plain + value after j + 1 steps from the seed, modulo 256.
// The serial form is the definition, one generator step per byte; the fast forms give the
// same bytes by running independent lanes of the generator side by side.
// The fast forms run the vector code the processor does best unless told which (the tests hold
// every one the processor runs against the serial form).
enum class LaneCode { Best, Baseline, Sse41, Avx2 };
bool ProcessorRuns(LaneCode code);

void UnscrambleSerial(std::span<uint8_t> body, uint32_t seed);
void Unscramble(std::span<uint8_t> body, uint32_t seed, LaneCode code = LaneCode::Best);
void Scramble(std::span<uint8_t> body, uint32_t seed, LaneCode code = LaneCode::Best);

}  // namespace app
