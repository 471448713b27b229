#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

const std::array<uint8_t, 7> Bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};

TEST(ByteReader, ReadsLittleEndianFieldsInOrder) {
  platform::ByteReader reader(Bytes);
  uint8_t byte = 0;
  uint16_t word = 0;
  uint32_t dword = 0;
  ASSERT_TRUE(reader.ReadByte(byte));
  ASSERT_TRUE(reader.ReadU16LE(word));
  ASSERT_TRUE(reader.ReadU32LE(dword));
  EXPECT_EQ(byte, 0x01);
  EXPECT_EQ(word, 0x1234);
  EXPECT_EQ(dword, 0x12345678u);
  EXPECT_EQ(reader.Left(), 0u);
  EXPECT_EQ(reader.Position(), Bytes.size());
}

// The writers put a field's bytes in the order the readers take them back.
TEST(ByteReader, WritersLayFieldsOutInTheReadersOrder) {
  std::array<uint8_t, 7> bytes = {0x01};
  platform::WriteU16LE(&bytes[1], 0x1234);
  platform::WriteU32LE(&bytes[3], 0x12345678u);
  EXPECT_EQ(bytes, Bytes);
  EXPECT_EQ(platform::ReadU16LE(&bytes[1]), 0x1234);
  EXPECT_EQ(platform::ReadU32LE(&bytes[3]), 0x12345678u);
}

// A read that would run past the end reads nothing, moves nothing and leaves the value alone
// (a skip refused at 0+8 leaves the reader at the start, where a word is still there).
TEST(ByteReader, ReadsNothingPastTheEnd) {
  struct Case {
    size_t start;
    size_t skip;
    bool skips;
    bool readsWord;
  };
  const Case cases[] = {
      {0, 5, true, true},  {0, 6, true, false}, {0, 7, true, false},
      {0, 8, false, true}, {9, 0, true, false}, {5, 0, true, true},
  };
  for (const Case& c : cases) {
    platform::ByteReader reader(Bytes, c.start);
    EXPECT_EQ(reader.Skip(c.skip), c.skips) << c.start << "+" << c.skip;
    const size_t left = reader.Left();
    // A start past the end is the end.
    EXPECT_EQ(reader.Position(), std::min(c.start + (c.skips ? c.skip : 0), Bytes.size()));
    uint16_t word = 0xBEEF;
    EXPECT_EQ(reader.ReadU16LE(word), c.readsWord) << c.start << "+" << c.skip;
    if (!c.readsWord) {
      EXPECT_EQ(word, 0xBEEF);
      EXPECT_EQ(reader.Left(), left);
    }
  }
}

}  // namespace
