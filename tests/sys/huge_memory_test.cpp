/*
 * Checks memory blocks larger than 64K, reached as a handle and a 32-bit offset: how they are
 * allocated, filled, moved and loaded from files. Each test allocates on a fresh emulated PC and
 * looks at the result through HugeReadable or the block's descriptor. An access past the end must
 * throw platform::Fault, while a refused allocation gives handle 0.
 */
#include "sys/huge_memory.h"

#include <gtest/gtest.h>

#include <numeric>

#include "platform/fault.h"
#include "support/test_machine.h"

namespace {

using sys::HugePtr;
using testing_support::TestMachine;

// EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void; after a
// failure the image still goes back to the caller.
platform::DescriptorImage DescriptorOf(uint16_t selector) {
  platform::DescriptorImage image;
  EXPECT_TRUE(sys::GetDescriptor(selector, image));
  return image;
}

TEST(HugeAlloc, LimitsFollowTheSize) {
  TestMachine pc;
  struct Case {
    int32_t size;
    uint32_t rawLimit;
    bool pages;
  } cases[] = {
      {65536, 0xFFFF, false},
      {65537, 0x10000, false},
      {1048576, 0xFFFFF, false},
      {1048577, 0x100, true},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0;
    sys::HugeAlloc(handle, c.size);
    ASSERT_NE(handle, 0) << c.size;
    platform::DescriptorImage image = DescriptorOf(handle);
    EXPECT_EQ(image.RawLimit(), c.rawLimit) << c.size;
    EXPECT_EQ(image.PageGranular(), c.pages) << c.size;
    // Bit 6 of byte 6 is the descriptor's default-size bit; clear means a 16-bit segment.
    EXPECT_EQ(image.Bytes[6] & 0x40, 0) << c.size;
    // The last byte is reachable through the one handle; the next is not.
    sys::HugeFill(HugePtr{uint32_t(c.size - 1), handle}, 1, 9);
    EXPECT_THROW(sys::HugeFill(HugePtr{uint32_t(c.size), handle}, 1, 9), platform::Fault);
    sys::HugeFree(handle);
    EXPECT_EQ(handle, 0);
    sys::HugeFree(handle);  // harmless
  }
}

TEST(HugeAlloc, RefusedAndNonContiguousBlocksGiveHandleZero) {
  TestMachine small(platform::Memory::Settings{100000, false});
  // Starts nonzero, so that the 0 below must have been written by the refused call.
  uint16_t handle = 1234;
  sys::HugeAlloc(handle, 200000);
  EXPECT_EQ(handle, 0);

  // This machine is made while the first still stands and becomes the current one, so the calls
  // below take their memory from it.
  TestMachine scattered(platform::Memory::Settings{uint64_t(1) << 30, true});
  sys::HugeAlloc(handle, 65536);  // one tile: no check, so it succeeds
  EXPECT_NE(handle, 0);
  uint16_t two = 0;
  // One byte over 64K needs a second tile, and this memory does not put the two side by side.
  sys::HugeAlloc(two, 65537);
  EXPECT_EQ(two, 0);
  EXPECT_EQ(scattered.Machine.Mem().BlocksInUse(), 1u);  // the refused block was returned
}

TEST(HugeMoveAndFill, CountsAndOffsetsBeyond64K) {
  TestMachine pc;
  uint16_t block = 0;
  sys::HugeAlloc(block, 200000);
  ASSERT_NE(block, 0);
  sys::HugeFill(HugePtr{0, block}, 200000, 0xAA);
  // A count of zero must leave even the byte at the offset alone.
  sys::HugeFill(HugePtr{70000, block}, 0, 0x11);
  EXPECT_EQ(*sys::HugeReadable(HugePtr{70000, block}, 1), 0xAA);
  // Fills 65534 to 65536, across the 64K line. Read from 65533, index 0 is the byte before, 1 to 3
  // are the filled ones and 4 is the byte after.
  sys::HugeFill(HugePtr{65534, block}, 3, 0x55);
  const uint8_t* bytes = sys::HugeReadable(HugePtr{65533, block}, 5);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[1], 0x55);
  EXPECT_EQ(bytes[3], 0x55);
  EXPECT_EQ(bytes[4], 0xAA);

  // The source comes first, then the destination: the three 0x55 bytes land at 150000 to 150002.
  sys::HugeMove(HugePtr{65534, block}, HugePtr{150000, block}, 3);
  EXPECT_EQ(*sys::HugeReadable(HugePtr{150002, block}, 1), 0x55);
  EXPECT_EQ(*sys::HugeReadable(HugePtr{150003, block}, 1), 0xAA);
  // The last valid offset is 199999, so the second byte of the destination is out of reach.
  EXPECT_THROW(sys::HugeMove(HugePtr{0, block}, HugePtr{199999, block}, 2), platform::Fault);
}

class BlockReadHugeTest : public ::testing::Test {
 protected:
  void WriteSource(size_t size) {
    std::vector<uint8_t> data(size);
    // Byte i holds i + 1 modulo 256, so the last of n bytes read is uint8_t(n): for 70000 that is
    // 112.
    std::iota(data.begin(), data.end(), uint8_t(1));
    pc.Dir.WriteFile("SOURCE.BIN", data);
  }
  TestMachine pc;
};

TEST_F(BlockReadHugeTest, ReadsInPiecesAndStopsAtTheEndOfTheFile) {
  struct Case {
    size_t fileSize;
    uint32_t count;
    uint32_t done;
  } cases[] = {{70000, 70000, 70000},
               {40000, 32768, 32768},
               {100, 100, 100},
               {10000, 70000, 10000},
               {0, 5, 0}};
  for (const Case& c : cases) {
    WriteSource(c.fileSize);
    uint16_t block = 0;
    sys::HugeAlloc(block, 70000);
    // Cleared first, so that a byte written past the end of the read shows up as nonzero.
    sys::HugeFill(HugePtr{0, block}, 70000, 0);
    sys::File file;
    sys::Reset(file, "source.bin");
    // Not a result any case expects, so a call that leaves done alone fails, also for the empty
    // file.
    uint32_t done = 99;
    sys::BlockReadHuge(file, HugePtr{0, block}, c.count, done);
    EXPECT_EQ(done, c.done) << c.fileSize;
    if (done > 0) {
      EXPECT_EQ(*sys::HugeReadable(HugePtr{done - 1, block}, 1), uint8_t(done)) << c.fileSize;
    }
    // At 70000 the offset would be just past the block and the look itself would fault.
    if (done < 70000) {
      EXPECT_EQ(*sys::HugeReadable(HugePtr{done, block}, 1), 0);
    }
    sys::Close(file);
    sys::HugeFree(block);
  }
}

TEST_F(BlockReadHugeTest, LoadFileHugeNeverEndsTheProgram) {
  WriteSource(1000);
  uint16_t block = 0;
  sys::HugeAlloc(block, 4000);
  EXPECT_TRUE(sys::LoadFileHuge("SOURCE.BIN", HugePtr{0, block}, 4000));  // whole file arrived
  EXPECT_TRUE(sys::LoadFileHuge("SOURCE.BIN", HugePtr{0, block}, 500));   // whole request
  EXPECT_FALSE(sys::LoadFileHuge("MISSING.BIN", HugePtr{0, block}, 10));
  // The missing file was reported by the result alone; no error is left pending for the next file
  // call.
  EXPECT_EQ(sys::IoResult(), 0);
}

}  // namespace
