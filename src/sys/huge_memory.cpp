/*
 * Builds large blocks on the emulated global memory and moves file data into them. HugeAlloc turns
 * a run of selectors into one whose limit covers the whole block, and the caller keeps that
 * selector as its handle. Copies, fills and file reads then reach the bytes through HugeSpan,
 * while LoadFileHuge runs a whole open, read and close sequence with I/O checking off.
 */
#include "sys/huge_memory.h"

#include <cstring>
#include <vector>

#include "platform/machine.h"

namespace sys {
namespace {
platform::Memory& Mem() { return platform::Pc().Mem(); }
}  // namespace

uint32_t AllocLocked(uint16_t flags, uint32_t size) {
  uint16_t handle = Mem().GlobalAlloc(flags, size);
  if (handle == 0) return 0;
  uint32_t address = Mem().GlobalLock(handle);
  // A block that cannot be locked is freed at once, as the caller gets just 0 and would have no
  // handle to free it with.
  if (address == 0) Mem().GlobalFree(handle);
  return address;
}

void FreeLocked(uint32_t address) {
  uint16_t handle = Mem().GlobalHandle(uint16_t(address >> 16));
  Mem().GlobalUnlock(handle);
  Mem().GlobalFree(handle);
}

bool GetDescriptor(uint16_t selector, platform::DescriptorImage& image) {
  return Mem().GetDescriptor(selector, image);
}

bool SetDescriptor(uint16_t selector, const platform::DescriptorImage& image) {
  return Mem().SetDescriptor(selector, image);
}

void SetDescriptorLimit(platform::DescriptorImage& image, uint32_t size) {
  // The limit is the last valid offset, not the size. From 100000h up it is counted in 4 KB pages
  // and the granularity bit is set: 2 MB gives 1FFFFFh, stored as 1FFh.
  uint32_t limit = size > 0 ? size - 1 : 0;
  if (limit >= 0x100000) {
    limit >>= 12;
    image.Bytes[6] |= 0x80;
  }
  image.SetRawLimit(limit);
}

void HugeAlloc(uint16_t& handle, int32_t size) {
  uint32_t address = AllocLocked(0, uint32_t(size));
  // The handle keeps the selector alone, so a block that does not start at offset 0 could not be
  // addressed from it and is given back.
  if (address == 0 || (address & 0xFFFF) != 0) {
    if (address != 0) FreeLocked(address);
    handle = 0;
    return;
  }
  handle = uint16_t(address >> 16);
  uint32_t base = Mem().GetSelectorBase(handle);
  // Rounds up to whole 64 KB tiles: 150,000 bytes need 3. The loop then checks that each tile's
  // base follows the one before by 65,536, since a single selector can span the block only if it
  // is contiguous.
  uint32_t tiles = uint32_t(size) / 65536 + (uint32_t(size) % 65536 != 0 ? 1 : 0);
  bool contiguous = true;
  for (uint32_t i = 1; i < tiles; ++i) {
    base += 65536;
    if (Mem().GetSelectorBase(uint16_t(handle + i * platform::Memory::AHINCR)) != base) {
      contiguous = false;
      break;
    }
  }
  if (contiguous) {
    platform::DescriptorImage image;
    GetDescriptor(handle, image);
    SetDescriptorLimit(image, uint32_t(size));
    // Clears the D/B bit and keeps the granularity bit that SetDescriptorLimit may just have set.
    image.Bytes[6] &= uint8_t(~0x40);
    SetDescriptor(handle, image);
  } else {
    FreeLocked(address);
    handle = 0;
  }
}

void HugeFree(uint16_t& handle) {
  if (handle == 0) return;
  FreeLocked(uint32_t(handle) << 16);
  handle = 0;
}

uint8_t* HugeSpan(HugePtr at, uint32_t count, platform::Access access) {
  return Mem().Span(at.Sel, at.Offset, count, access);
}

uint32_t HugeBytesFrom(HugePtr at) { return Mem().ReadableBytes(at.Sel, at.Offset); }

void HugeMove(HugePtr source, HugePtr destination, uint32_t count) {
  // Leaving early means that a zero count never asks for a span, so the addresses need not be
  // valid.
  if (count == 0) return;
  const uint8_t* from = HugeReadable(source, count);
  uint8_t* to = HugeWritable(destination, count);
  // Increasing address order; memmove gives the same bytes for every allowed overlap.
  std::memmove(to, from, count);
}

void HugeFill(HugePtr destination, uint32_t count, uint8_t value) {
  if (count == 0) return;
  std::memset(HugeWritable(destination, count), value, count);
}

void BlockReadHuge(File& file, HugePtr destination, uint32_t count, uint32_t& done) {
  done = 0;
  uint32_t full = count / TransferPiece;
  uint32_t rest = count % TransferPiece;
  // Starts as a full piece so that a count below 32,768 still reaches the read of the remainder.
  // 70,000 bytes are read as two pieces and 4,464.
  uint32_t got = TransferPiece;
  std::vector<uint8_t> buffer(TransferPiece);
  for (uint32_t k = 0; k < full; ++k) {
    BlockRead(file, buffer.data(), TransferPiece, got);
    if (got > 0) std::memcpy(HugeWritable(destination, got), buffer.data(), got);
    destination.Offset += TransferPiece;
    done += got;
    // A short piece means the end of the file or an error, and it also keeps the remainder from
    // being read.
    if (got < TransferPiece) break;
  }
  if (got == TransferPiece && rest > 0) {
    BlockRead(file, buffer.data(), rest, got);
    if (got > 0) std::memcpy(HugeWritable(destination, got), buffer.data(), got);
    done += got;
  }
}

bool LoadFileHuge(const std::string& name, HugePtr destination, uint32_t count) {
  IoCheckOff unchecked;
  // Drops an error left from before, which would otherwise make Reset skip the open.
  IoResult();
  File file;
  Reset(file, name);
  if (IoResult() != 0) return false;
  uint32_t size = FileSize(file);
  if (IoResult() != 0) {
    Close(file);
    IoResult();
    return false;
  }
  uint32_t done = 0;
  BlockReadHuge(file, destination, count, done);
  // A file shorter than count is a success if all of it arrived: 1,000 bytes read from a
  // 1,000-byte file pass with count 5,000.
  bool result = done == count || done == size;
  // The error must be taken before Close, which would be skipped while one is pending and leave
  // the file open.
  if (IoResult() != 0) result = false;
  Close(file);
  if (IoResult() != 0) result = false;
  return result;
}

}  // namespace sys
