#include "app/issue_file.h"

#include <bit>
#include <cstring>

#include "app/catalogue.h"
#include "app/magazine.h"
#include "sys/file_services.h"
#include "sys/huge_memory.h"

namespace app {
namespace {

// The tables are read from the file straight into the Magazine's 32-bit fields.
static_assert(std::endian::native == std::endian::little, "the issue file is little-endian");

// k steps of the generator as one affine map: state -> Multiplier * state + Increment.
struct GeneratorJump {
  uint32_t Multiplier = 1;
  uint32_t Increment = 0;
};

GeneratorJump JumpOf(uint32_t steps) {
  GeneratorJump jump;
  for (uint32_t k = 0; k < steps; ++k) {
    jump.Multiplier = uint32_t(jump.Multiplier * ScrambleMultiplier);
    jump.Increment = ScrambleStep(jump.Increment);
  }
  return jump;
}

// Lane i of the fast form works on the body bytes i, i + Lanes, i + 2 * Lanes, ...: it starts
// from the state after i + 1 steps and advances Lanes steps at a time. The inner loop has no
// dependence between lanes, so the compiler turns it into vector code.
constexpr uint32_t Lanes = 64;

struct LaneStates {
  uint32_t State[Lanes];
};

LaneStates FirstLaneStates(uint32_t seed) {
  LaneStates lanes{};
  uint32_t serial = seed;
  for (uint32_t i = 0; i < Lanes; ++i) {
    serial = ScrambleStep(serial);
    lanes.State[i] = serial;
  }
  return lanes;
}

// Applies the values to length bytes, a whole number of Lanes-byte chunks.
template <bool Adding>
[[gnu::always_inline]] inline void ApplyToChunks(uint8_t* bytes, size_t length, LaneStates& lanes,
                                                 GeneratorJump jump) {
  // A local copy: the body's bytes could alias the caller's states, which would keep them
  // in memory through the loop.
  uint32_t state[Lanes];
  std::memcpy(state, lanes.State, sizeof state);
  for (size_t done = 0; done < length; done += Lanes) {
    uint8_t* chunk = bytes + done;
    for (uint32_t i = 0; i < Lanes; ++i) {
      uint8_t value = ScrambleValue(state[i]);
      chunk[i] = uint8_t(Adding ? chunk[i] + value : chunk[i] - value);
      state[i] = uint32_t(state[i] * jump.Multiplier + jump.Increment);
    }
  }
  std::memcpy(lanes.State, state, sizeof state);
}

// The same loop compiled for the vector units a processor may have; the multiplies of 32-bit
// lanes are far cheaper with SSE4.1 and AVX2 than with the baseline's SSE2.
#if defined(__x86_64__) || defined(__i386__)
#define MARZIPLEX_LANE_TARGETS 1
[[gnu::target("avx2")]] void ChunksAvx2(bool adding, uint8_t* bytes, size_t length,
                                        LaneStates& lanes, GeneratorJump jump) {
  if (adding) {
    ApplyToChunks<true>(bytes, length, lanes, jump);
  } else {
    ApplyToChunks<false>(bytes, length, lanes, jump);
  }
}

[[gnu::target("sse4.1")]] void ChunksSse41(bool adding, uint8_t* bytes, size_t length,
                                           LaneStates& lanes, GeneratorJump jump) {
  if (adding) {
    ApplyToChunks<true>(bytes, length, lanes, jump);
  } else {
    ApplyToChunks<false>(bytes, length, lanes, jump);
  }
}
#endif

void ChunksBaseline(bool adding, uint8_t* bytes, size_t length, LaneStates& lanes,
                    GeneratorJump jump) {
  if (adding) {
    ApplyToChunks<true>(bytes, length, lanes, jump);
  } else {
    ApplyToChunks<false>(bytes, length, lanes, jump);
  }
}

LaneCode BestLaneCode() {
  static const LaneCode best = ProcessorRuns(LaneCode::Avx2)    ? LaneCode::Avx2
                               : ProcessorRuns(LaneCode::Sse41) ? LaneCode::Sse41
                                                                : LaneCode::Baseline;
  return best;
}

void RunChunks(LaneCode code, bool adding, uint8_t* bytes, size_t length, LaneStates& lanes,
               GeneratorJump jump) {
  if (code == LaneCode::Best || !ProcessorRuns(code)) code = BestLaneCode();
#ifdef MARZIPLEX_LANE_TARGETS
  if (code == LaneCode::Avx2) return ChunksAvx2(adding, bytes, length, lanes, jump);
  if (code == LaneCode::Sse41) return ChunksSse41(adding, bytes, length, lanes, jump);
#endif
  ChunksBaseline(adding, bytes, length, lanes, jump);
}

void ApplyGenerator(std::span<uint8_t> body, uint32_t seed, bool adding, LaneCode code) {
  LaneStates lanes = FirstLaneStates(seed);
  const size_t chunked = body.size() - body.size() % Lanes;
  RunChunks(code, adding, body.data(), chunked, lanes, JumpOf(Lanes));
  // The tail is shorter than one chunk: lane i holds the state of byte chunked + i.
  for (size_t i = 0; chunked + i < body.size(); ++i) {
    uint8_t& byte = body[chunked + i];
    uint8_t value = ScrambleValue(lanes.State[i]);
    byte = uint8_t(adding ? byte + value : byte - value);
  }
}

}  // namespace

void UnscrambleSerial(std::span<uint8_t> body, uint32_t seed) {
  uint32_t state = seed;
  for (uint8_t& byte : body) {
    state = ScrambleStep(state);
    byte = uint8_t(byte - uint8_t((uint64_t(state) * 255) >> 32));
  }
}

bool ProcessorRuns(LaneCode code) {
  switch (code) {
#ifdef MARZIPLEX_LANE_TARGETS
    case LaneCode::Avx2:
      return __builtin_cpu_supports("avx2");
    case LaneCode::Sse41:
      return __builtin_cpu_supports("sse4.1");
#endif
    case LaneCode::Best:
    case LaneCode::Baseline:
      return true;
    default:
      return false;
  }
}

void Unscramble(std::span<uint8_t> body, uint32_t seed, LaneCode code) {
  ApplyGenerator(body, seed, false, code);
}

void Scramble(std::span<uint8_t> body, uint32_t seed, LaneCode code) {
  ApplyGenerator(body, seed, true, code);
}

namespace {

bool SignatureMatches(const uint8_t* header) {
  for (uint32_t i = 0; i < SignatureLength; ++i) {
    uint8_t letter = header[i];
    if (letter >= 'a' && letter <= 'z') letter = uint8_t(letter - 'a' + 'A');
    if (letter != uint8_t(IssueSignature[i])) return false;
  }
  return true;
}

uint32_t SeedOf(const uint8_t* header) {
  uint32_t seed = 0;
  std::memcpy(&seed, header + SeedOffset, sizeof seed);
  return seed;
}

// A load that cannot go on ends as one with a wrong signature does: the file is closed, the
// tables and titles are cleared, no body is held, and the header fields are those of the issue
// before. Used for the wrong signature itself and for files the tables cannot hold.
struct IssueHeaderFields {
  uint16_t MenuLeft;
  uint16_t MenuTop;
  uint8_t MenuCount;
  uint8_t ArticleCount;
};

bool RefuseIssue(Magazine& magazine, sys::File& file, const IssueHeaderFields& before) {
  sys::Close(file);
  sys::HugeFree(magazine.BodySel);
  std::memset(magazine.ArticleTitle, 0, sizeof magazine.ArticleTitle);
  std::memset(magazine.MenuOffset, 0, sizeof magazine.MenuOffset);
  std::memset(magazine.ArticleOffset, 0, sizeof magazine.ArticleOffset);
  magazine.MenuLeft = before.MenuLeft;
  magazine.MenuTop = before.MenuTop;
  magazine.MenuCount = before.MenuCount;
  magazine.ArticleCount = before.ArticleCount;
  return false;
}

}  // namespace

bool Magazine::LoadIssue(std::string_view name) {
  if (!FileExists(name)) Fatal(4, "Issue datafile does not exist.");
  std::memset(ArticleTitle, 0, sizeof ArticleTitle);
  const uint32_t fileSize = FileSizeOf(name);
  std::memset(MenuOffset, 0, sizeof MenuOffset);
  std::memset(ArticleOffset, 0, sizeof ArticleOffset);
  sys::HugeFree(BodySel);

  const IssueHeaderFields before{MenuLeft, MenuTop, MenuCount, ArticleCount};
  sys::File file;
  sys::Reset(file, std::string(name));
  uint8_t header[HeaderLength];
  sys::BlockRead(file, header, HeaderLength);
  if (!SignatureMatches(header)) return RefuseIssue(*this, file, before);

  sys::BlockRead(file, &MenuLeft, 2);
  sys::BlockRead(file, &MenuTop, 2);
  sys::BlockRead(file, &MenuCount, 1);
  sys::BlockRead(file, &ArticleCount, 1);
  // The tables hold 28 menus and 99 articles (plus the end of the last): larger counts
  // would be read past them.
  if (MenuCount > MenuCapacity || ArticleCount > ArticleCapacity) {
    return RefuseIssue(*this, file, before);
  }
  sys::BlockRead(file, MenuOffset, 4u * MenuCount);
  sys::BlockRead(file, ArticleOffset, 4u * ArticleCount);
  for (int i = 0; i < ArticleCount; ++i) {
    sys::BlockRead(file, &ArticleTitle[i][0], 1);
    if (ArticleTitle[i][0] > TitleCapacity) return RefuseIssue(*this, file, before);
    sys::BlockRead(file, &ArticleTitle[i][1], ArticleTitle[i][0]);
  }

  // A file that shrank since its size was taken wraps the length round to a size no block
  // can have, so the allocation below refuses it.
  const uint32_t bodyLength = uint32_t(fileSize - sys::FilePos(file));
  ArticleOffset[ArticleCount] = bodyLength;
  sys::HugeAlloc(BodySel, int32_t(bodyLength));
  if (BodySel == 0) return RefuseIssue(*this, file, before);
  const uint32_t seed = SeedOf(header);
  uint32_t delivered = 0;
  sys::BlockReadHuge(file, sys::HugePtr{0, BodySel}, bodyLength, delivered);
  if (delivered < bodyLength) return RefuseIssue(*this, file, before);
  if (bodyLength > 0) {
    Unscramble(
        std::span<uint8_t>(sys::HugeWritable(sys::HugePtr{0, BodySel}, bodyLength), bodyLength),
        seed);
  }
  sys::Close(file);
  return true;
}

}  // namespace app
