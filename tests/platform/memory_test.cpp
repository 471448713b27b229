/*
 * Exercises the emulated segmented memory through selectors, each of which has a base and a limit,
 * and checks which accesses reach a block and which fault. An access has to pass both the
 * selector's limit and the end of the block behind its base, so the tests change one while keeping
 * the other. Each test builds its own Memory, and no state passes between them.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include "platform/fault.h"

namespace {

using platform::Access;
using platform::Memory;

// 3 * 65536 + 10 bytes need four tiles, the last holding 10 bytes, so tiles 1 to 3 are checked
// against the first. A lock gives a far pointer with the selector in the high word and offset 0,
// and the selector of an inner tile leads back to the handle.
TEST(Memory, HugeBlockTilesAreConsecutiveSelectorsSpacedByAhincr) {
  Memory memory(Memory::Settings{});
  uint16_t handle = memory.GlobalAlloc(0, 3 * 65536 + 10);
  ASSERT_NE(handle, 0);
  uint32_t base = memory.GetSelectorBase(handle);
  for (int tile = 1; tile < 4; ++tile) {
    EXPECT_EQ(memory.GetSelectorBase(uint16_t(handle + tile * Memory::AHINCR)),
              base + tile * 65536u);
  }
  EXPECT_EQ(memory.GlobalLock(handle), uint32_t(handle) << 16);
  EXPECT_EQ(memory.GlobalHandle(uint16_t(handle + 2 * Memory::AHINCR)), handle);
}

TEST(Memory, AccessOutsideTheLimitOrTheBlockFaults) {
  Memory memory(Memory::Settings{});
  uint16_t handle = memory.GlobalAlloc(0, 100);
  ASSERT_NE(handle, 0);
  EXPECT_NO_THROW(memory.Write8(handle, 99, 1));
  EXPECT_THROW(memory.Write8(handle, 100, 1), platform::Fault);
  // 90 + 11 is 101, one byte past the end, though the span starts inside the block.
  EXPECT_THROW(memory.Span(handle, 90, 11, Access::Read), platform::Fault);
  EXPECT_THROW(memory.Read8(0, 0), platform::Fault);  // the null selector

  // A limit widened beyond the block (page granularity) still cannot reach past the block.
  platform::DescriptorImage image;
  ASSERT_TRUE(memory.GetDescriptor(handle, image));
  // Bit 7 of byte 6 is the granularity bit, which makes the limit count 4 KB pages: a limit of 99
  // then reaches offset 409599, so offset 200 passes the limit and only the block's end can stop
  // it.
  image.Bytes[6] |= 0x80;
  ASSERT_TRUE(memory.SetDescriptor(handle, image));
  EXPECT_THROW(memory.Read8(handle, 200), platform::Fault);

  memory.GlobalFree(handle);
  EXPECT_THROW(memory.Read8(handle, 0), platform::Fault);
}

// Accesses through one selector find their block quickly after the first; each change of the
// selector or of the blocks must still be seen by the next access.
TEST(Memory, AnAccessFollowsEveryChangeOfItsSelectorAndOfTheBlocks) {
  Memory memory(Memory::Settings{});
  uint16_t first = memory.GlobalAlloc(0, 100);
  uint16_t second = memory.GlobalAlloc(0, 100);
  uint16_t alias = memory.AllocSelector(0);
  ASSERT_TRUE(first != 0 && second != 0 && alias != 0);
  memory.SetSelectorBase(alias, memory.GetSelectorBase(first));
  // A limit is the last valid offset, so 99 covers the 100 bytes.
  memory.SetSelectorLimit(alias, 99);
  memory.Write8(alias, 5, 1);
  EXPECT_EQ(memory.Read8(first, 5), 1);

  memory.SetSelectorBase(alias, memory.GetSelectorBase(second));
  memory.Write8(alias, 5, 2);
  EXPECT_EQ(memory.Read8(second, 5), 2);
  // The first block still holds 1, so the write after the move went to the second block alone.
  EXPECT_EQ(memory.Read8(first, 5), 1);

  memory.SetSelectorLimit(alias, 9);
  EXPECT_THROW(memory.Read8(alias, 10), platform::Fault);
  EXPECT_EQ(memory.ReadableBytes(alias, 5), 5u);

  platform::DescriptorImage image;
  ASSERT_TRUE(memory.GetDescriptor(first, image));
  // Copying the descriptor changes base and limit in one step: the alias reads the first block's 1
  // again and has 10 bytes left from offset 90.
  ASSERT_TRUE(memory.SetDescriptor(alias, image));
  EXPECT_EQ(memory.Read8(alias, 5), 1);
  EXPECT_EQ(memory.ReadableBytes(alias, 90), 10u);

  memory.GlobalFree(first);
  // The alias itself was not freed, but the block behind it is gone. Reading throws, while
  // ReadableBytes answers 0.
  EXPECT_THROW(memory.Read8(alias, 5), platform::Fault);
  EXPECT_EQ(memory.ReadableBytes(alias, 5), 0u);
  EXPECT_EQ(memory.Read8(second, 5), 2);
}

TEST(Memory, CeilingRefusesAllocationsAndFreeingGivesRoomBack) {
  // The ceiling is 1000 bytes: 600 fit, a second 600 would make 1200, and they fit again once the
  // first block is freed.
  Memory memory(Memory::Settings{1000, false});
  uint16_t first = memory.GlobalAlloc(0, 600);
  ASSERT_NE(first, 0);
  EXPECT_EQ(memory.GlobalAlloc(0, 600), 0);
  memory.GlobalFree(first);
  EXPECT_NE(memory.GlobalAlloc(0, 600), 0);
}

TEST(Memory, ConventionalBuffersHaveRealModeSegments) {
  Memory memory(Memory::Settings{});
  // The result packs two values: the real-mode segment in the high word and the selector in the
  // low word.
  uint32_t both = memory.GlobalDOSAlloc(512);
  ASSERT_NE(both, 0u);
  uint16_t selector = uint16_t(both);
  uint32_t base = 0;
  ASSERT_TRUE(memory.GetSegmentBase(selector, base));
  EXPECT_EQ(base / 16, both >> 16);
  memory.Write8(selector, 511, 7);
  EXPECT_EQ(*memory.Conventional(base + 511, 1), 7);
  EXPECT_THROW(memory.Write8(selector, 512, 7), platform::Fault);

  uint16_t text = memory.SegmentToDescriptor(0xB800);
  EXPECT_EQ(memory.SegmentToDescriptor(0xB800), text);  // never freed, always the same
  EXPECT_EQ(memory.GetSelectorBase(text), 0xB8000u);
}

TEST(Memory, VideoWindowWithoutACardFaults) {
  Memory memory(Memory::Settings{});
  // Getting a selector for the window works without a card; it is the access that faults.
  uint16_t window = memory.SegmentToDescriptor(0xA000);
  EXPECT_THROW(memory.Write8(window, 0, 1), platform::Fault);
}

}  // namespace

namespace {

TEST(Memory, ReadableBytesStopAtTheLimitAndAtTheBlock) {
  Memory memory(Memory::Settings{});
  uint16_t handle = memory.GlobalAlloc(0, 100);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(memory.ReadableBytes(handle, 0), 100u);
  EXPECT_EQ(memory.ReadableBytes(handle, 90), 10u);
  EXPECT_EQ(memory.ReadableBytes(handle, 100), 0u);
  EXPECT_EQ(memory.ReadableBytes(0, 0), 0u);

  // Page granularity rounds the limit up; the block still ends where it ends.
  uint16_t big = memory.GlobalAlloc(0, 0x100001);
  ASSERT_NE(big, 0);
  // 100000h does not fit the 20-bit limit field, so it is stored in pages and comes out as
  // 100FFFh. By the limit 4096 bytes would follow offset 100000h, but the block has just one.
  memory.SetSelectorLimit(big, 0x100000);
  EXPECT_EQ(memory.ReadableBytes(big, 0x100000), 1u);

  uint16_t dos = uint16_t(memory.GlobalDOSAlloc(512));
  EXPECT_EQ(memory.ReadableBytes(dos, 12), 500u);
}

}  // namespace
