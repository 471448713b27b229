#pragma once
// Large memory blocks: one allocation of any 32-bit size reached through one selector whose
// limit spans the whole block, copying and filling over such addresses, and file transfer into
// them in 32 KB pieces.
#include <cstdint>
#include <string>

#include "platform/memory.h"
#include "sys/file_services.h"

namespace sys {

// A 48-bit far address: a 32-bit offset and a selector.
struct HugePtr {
  uint32_t Offset = 0;
  uint16_t Sel = 0;
};

inline constexpr uint32_t TransferPiece = 32768;

void HugeAlloc(uint16_t& handle, int32_t size);
void HugeFree(uint16_t& handle);
void HugeMove(HugePtr source, HugePtr destination, uint32_t count);
void HugeFill(HugePtr destination, uint32_t count, uint8_t value);
void BlockReadHuge(File& file, HugePtr destination, uint32_t count, uint32_t& done);
bool LoadFileHuge(const std::string& name, HugePtr destination, uint32_t count);

// Checked direct access to count bytes at a far address, for loops that work on a span at a
// time (the platform faults when the span leaves the block).
uint8_t* HugeSpan(HugePtr at, uint32_t count, platform::Access access);
inline uint8_t* HugeWritable(HugePtr at, uint32_t count) {
  return HugeSpan(at, count, platform::Access::Write);
}
inline const uint8_t* HugeReadable(HugePtr at, uint32_t count) {
  return HugeSpan(at, count, platform::Access::Read);
}

// The bytes from AT to the end of the block it lies in; 0 when AT names no memory. Readers of
// images and fonts use it never to read past what was loaded.
uint32_t HugeBytesFrom(HugePtr at);

// Internal routines, exposed for the tests.
uint32_t AllocLocked(uint16_t flags, uint32_t size);  // far address selector:0, 0 when none
void FreeLocked(uint32_t address);
bool GetDescriptor(uint16_t selector, platform::DescriptorImage& image);
bool SetDescriptor(uint16_t selector, const platform::DescriptorImage& image);
void SetDescriptorLimit(platform::DescriptorImage& image, uint32_t size);

}  // namespace sys
