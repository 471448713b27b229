/*
 * Turns selector:offset addresses into host pointers and hands out the memory behind them. A
 * selector names a slot in one table; its descriptor's base plus the offset is a linear address in
 * conventional memory, the video window or a global block. The allocators fill slots and record
 * blocks in maps ordered by linear base. An access uses the slot's remembered block while that
 * still holds, else the full path through CheckedSpan, Resolve and BlockAt.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/byte_reader.h"
#include "platform/fault.h"
#include "platform/hex_text.h"

namespace platform {
namespace {

constexpr uint32_t TileSize = 0x10000;
constexpr uint32_t ExtendedStart = 0x00110000;  // above the high memory area
constexpr uint64_t ExtendedEnd = 0xFFFF0000;
constexpr uint32_t DosArenaStart = 0x10000;  // conventional memory the runtime hands out
constexpr uint32_t DosArenaEnd = 0xA0000;
constexpr uint8_t DataAccess = 0xF2;  // present, ring 3, read/write data
constexpr uint8_t CodeAccess = 0xFA;  // present, ring 3, execute/read code

uint32_t RoundUp(uint64_t value, uint32_t unit) {
  return uint32_t((value + unit - 1) / unit * unit);
}

DescriptorImage MakeImage(uint32_t base, uint32_t limit, uint8_t access) {
  DescriptorImage image;
  image.SetBase(base);
  image.Bytes[5] = access;
  image.SetRawLimit(limit);
  return image;
}

}  // namespace

uint32_t DescriptorImage::Base() const {
  return uint32_t(Bytes[2]) | uint32_t(Bytes[3]) << 8 | uint32_t(Bytes[4]) << 16 |
         uint32_t(Bytes[7]) << 24;
}

uint32_t DescriptorImage::RawLimit() const {
  return uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[6] & 0x0F) << 16;
}

uint32_t DescriptorImage::EffectiveLimit() const {
  // With page units the low 12 bits count as ones: a raw limit of 0 reaches 0xFFF, and 0xFFFFF
  // reaches 0xFFFFFFFF.
  return PageGranular() ? (RawLimit() << 12 | 0xFFF) : RawLimit();
}

void DescriptorImage::SetBase(uint32_t base) {
  Bytes[2] = uint8_t(base);
  Bytes[3] = uint8_t(base >> 8);
  Bytes[4] = uint8_t(base >> 16);
  Bytes[7] = uint8_t(base >> 24);
}

void DescriptorImage::SetRawLimit(uint32_t limit) {
  Bytes[0] = uint8_t(limit);
  Bytes[1] = uint8_t(limit >> 8);
  Bytes[6] = uint8_t((Bytes[6] & 0xF0) | ((limit >> 16) & 0x0F));
}

Memory::Memory(Settings settings)
    : settings_(settings), slots_(SlotCount), conventional_(ConventionalSize, 0) {}

Memory::~Memory() = default;

Memory::Slot& Memory::Checked(Selector selector, const char* operation) {
  Slot* slot = Lookup(selector);
  if (slot == nullptr) {
    RaiseFault(std::string(operation) + ": selector " + Hex(selector, 4) + "h is not valid");
  }
  return *slot;
}

// First run of count free neighbours, or -1. Slot 0 is skipped because Lookup rejects it. With
// slots 5 to 7 free and count 3, the run is full at i = 7 and the result is 5.
int Memory::FindFreeSlots(uint16_t count) const {
  uint16_t run = 0;
  for (uint16_t i = 1; i < SlotCount; ++i) {
    run = slots_[i].Used ? 0 : uint16_t(run + 1);
    if (run == count) return i - count + 1;
  }
  return -1;
}

uint32_t Memory::FindLinearRange(uint32_t size) const {
  // First fit, with a free 64 KB guard after every block so that running off the end of one
  // block never lands in the next.
  uint64_t needed = uint64_t(RoundUp(size == 0 ? 1 : size, TileSize)) + TileSize;
  // The map is walked in rising base order, so candidate moves past one block at a time. After a
  // block of 0x18000 bytes at 0x110000 it is 0x110000 + 0x20000 + 0x10000 = 0x140000.
  uint64_t candidate = ExtendedStart;
  for (const auto& [base, block] : blocks_) {
    if (candidate + needed <= base) break;
    candidate = uint64_t(base) + RoundUp(block.Size == 0 ? 1 : block.Size, TileSize) + TileSize;
  }
  return candidate + needed <= ExtendedEnd ? uint32_t(candidate) : 0;
}

// The checks and the byte allocation come first, so a return of 0 leaves slots, blocks and inUse_
// untouched.
uint16_t Memory::GlobalAlloc(uint16_t /*flags*/, uint32_t size) {
  if (refuse_ && refuse_(size)) return 0;
  if (inUse_ + size > settings_.Ceiling) return 0;
  // Size 0 still takes one tile and so has a handle, but the block's recorded size stays 0 and
  // touching a byte through it faults.
  uint32_t tiles = size == 0 ? 1 : (size + TileSize - 1) / TileSize;
  if (tiles >= SlotCount) return 0;
  int first = FindFreeSlots(uint16_t(tiles));
  uint32_t base = FindLinearRange(size);
  if (first < 0 || base == 0) return 0;

  Block block;
  block.Base = base;
  block.Size = size;
  block.Bytes.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
  if (!block.Bytes) return 0;
  block.FirstIndex = uint16_t(first);
  block.Tiles = uint16_t(tiles);
  for (uint32_t i = 0; i < tiles; ++i) {
    uint32_t left = size - i * TileSize;
    // Full tiles get limit 0xFFFF and the last one ends with the block: 0x18000 bytes give two
    // tiles with limits 0xFFFF and 0x7FFF.
    uint32_t limit = size == 0 ? 0 : (left > TileSize ? TileSize - 1 : left - 1);
    uint32_t tileBase = base + i * TileSize;
    if (settings_.ScatterTiles && i > 0) tileBase += 0x1000;
    Slot& slot = slots_[first + i];
    slot.Used = true;
    slot.Image = MakeImage(tileBase, limit, DataAccess);
  }
  inUse_ += size;
  blocks_.emplace(base, std::move(block));
  recentBlocks_ = {};
  // The handle is the first tile's selector: slot 5 gives 0x2F, and the next tile is 0x37, AHINCR
  // further.
  return MakeSelector(uint16_t(first));
}

// Matches by slot index, not by descriptor base, so any tile's selector finds the block even after
// SetSelectorBase has moved it. An alias in a slot outside the run finds none.
Memory::Block* Memory::BlockOf(Selector handle) {
  if (Lookup(handle) == nullptr) return nullptr;
  uint16_t index = handle >> 3;
  for (auto& [base, block] : blocks_) {
    if (index >= block.FirstIndex && index < block.FirstIndex + block.Tiles) return &block;
  }
  return nullptr;
}

uint32_t Memory::GlobalLock(uint16_t handle) {
  Block* block = BlockOf(handle);
  if (block == nullptr) return 0;
  return uint32_t(MakeSelector(block->FirstIndex)) << 16;
}

uint16_t Memory::GlobalHandle(Selector selector) {
  Block* block = BlockOf(selector);
  return block == nullptr ? 0 : MakeSelector(block->FirstIndex);
}

// No lock count is kept, and a block's bytes stay at one address until GlobalFree.
void Memory::GlobalUnlock(uint16_t /*handle*/) {}

void Memory::GlobalFree(uint16_t handle) {
  Block* block = BlockOf(handle);
  if (block == nullptr) return;
  for (uint16_t i = 0; i < block->Tiles; ++i) slots_[block->FirstIndex + i] = Slot{};
  inUse_ -= block->Size;
  // Both caches hold raw pointers into blocks_. Raising blocksFreed_ makes each slot's Found
  // stale, aliases included, without a walk over the table. The erase comes last because the steps
  // before it read the block.
  recentBlocks_ = {};
  ++blocksFreed_;
  blocks_.erase(block->Base);
}

uint32_t Memory::GetSelectorBase(Selector selector) {
  Slot* slot = Lookup(selector);
  return slot == nullptr ? 0 : slot->Image.Base();
}

void Memory::SetSelectorBase(Selector selector, uint32_t base) {
  // A changed image no longer matches the bits in the slot's Found, so the next access is checked
  // in full.
  if (Slot* slot = Lookup(selector)) slot->Image.SetBase(base);
}

void Memory::SetSelectorLimit(Selector selector, uint32_t limit) {
  Slot* slot = Lookup(selector);
  if (slot == nullptr) return;
  // Beyond 20 bits the limit is kept in 4 KB units, which rounds it up to a page's end: 0x123456
  // is stored as 0x123 and takes effect as 0x123FFF.
  if (limit >= 0x100000) {
    slot->Image.Bytes[6] |= 0x80;
    slot->Image.SetRawLimit(limit >> 12);
  } else {
    slot->Image.Bytes[6] &= 0x7F;
    slot->Image.SetRawLimit(limit);
  }
}

Selector Memory::AllocSelector(Selector copyFrom) {
  int index = FindFreeSlots(1);
  if (index < 0) return 0;
  Slot& slot = slots_[index];
  Slot* source = Lookup(copyFrom);
  slot.Used = true;
  slot.Image = source != nullptr ? source->Image : MakeImage(0, 0, DataAccess);
  return MakeSelector(uint16_t(index));
}

void Memory::FreeSelector(Selector selector) {
  if (Slot* slot = Lookup(selector)) *slot = Slot{};
}

Selector Memory::AllocDStoCSAlias(Selector data) {
  Slot* source = Lookup(data);
  if (source == nullptr) return 0;
  Selector alias = AllocSelector(data);
  if (alias != 0) Lookup(alias)->Image.Bytes[5] = CodeAccess;
  return alias;
}

// Sizes and bases are multiples of 16, so each base has an exact real-mode segment. 100 bytes take
// 112: the first block lies at 0x10000, segment 0x1000, with limit 0x6F, and the next starts at
// 0x10070.
uint32_t Memory::GlobalDOSAlloc(uint32_t bytes) {
  uint32_t size = RoundUp(bytes == 0 ? 1 : bytes, 16);
  uint32_t candidate = DosArenaStart;
  for (const auto& [base, block] : dosBlocks_) {
    if (candidate + size <= base) break;
    candidate = base + block.Size;
  }
  if (uint64_t(candidate) + size > DosArenaEnd) return 0;
  int index = FindFreeSlots(1);
  if (index < 0) return 0;
  Slot& slot = slots_[index];
  slot.Used = true;
  slot.Image = MakeImage(candidate, size - 1, DataAccess);
  Selector selector = MakeSelector(uint16_t(index));
  dosBlocks_[candidate] = DosBlock{candidate, size};
  dosSelectors_[selector] = candidate;
  std::memset(&conventional_[candidate], 0, size);
  return uint32_t(candidate >> 4) << 16 | selector;
}

// Selectors that did not come from GlobalDOSAlloc are ignored. The block is erased first, since
// found->second is gone once its own entry is erased.
void Memory::GlobalDOSFree(Selector selector) {
  auto found = dosSelectors_.find(selector);
  if (found == dosSelectors_.end()) return;
  dosBlocks_.erase(found->second);
  dosSelectors_.erase(found);
  FreeSelector(selector);
}

bool Memory::GetDescriptor(Selector selector, DescriptorImage& image) {
  Slot* slot = Lookup(selector);
  if (slot == nullptr) return false;
  image = slot->Image;
  return true;
}

bool Memory::SetDescriptor(Selector selector, const DescriptorImage& image) {
  Slot* slot = Lookup(selector);
  if (slot == nullptr) return false;
  slot->Image = image;
  return true;
}

// One selector per segment, kept in segmentSelectors_ so that repeated calls do not use up slots.
// Segment 0xB800 gets base 0xB8000 and limit 0xFFFF.
Selector Memory::SegmentToDescriptor(uint16_t segment) {
  auto found = segmentSelectors_.find(segment);
  if (found != segmentSelectors_.end()) return found->second;
  int index = FindFreeSlots(1);
  if (index < 0) return 0;
  Slot& slot = slots_[index];
  slot.Used = true;
  slot.Image = MakeImage(uint32_t(segment) << 4, 0xFFFF, DataAccess);
  Selector selector = MakeSelector(uint16_t(index));
  segmentSelectors_[segment] = selector;
  return selector;
}

bool Memory::GetSegmentBase(Selector selector, uint32_t& base) {
  Slot* slot = Lookup(selector);
  if (slot == nullptr) return false;
  base = slot->Image.Base();
  return true;
}

// The faults of a checked access, kept out of line: building their messages would otherwise
// weigh on every access that is fine.
namespace {

const char* AccessName(Access access) { return access == Access::Read ? "read" : "write"; }

[[noreturn, gnu::cold, gnu::noinline]] void BadSelector(Selector selector, Access access) {
  RaiseFault(std::string(AccessName(access)) + ": selector " + Hex(selector, 4) + "h is not valid");
}

[[noreturn, gnu::cold, gnu::noinline]] void BeyondLimit(Selector selector, uint32_t offset,
                                                        uint32_t count, Access access,
                                                        uint32_t limit) {
  RaiseFault(std::string(AccessName(access)) + " of " + std::to_string(count) + " bytes at " +
             Hex(selector, 4) + ":" + Hex(offset, 8) + " beyond the selector's limit " +
             Hex(limit, 8));
}

[[noreturn, gnu::cold, gnu::noinline]] void WrapsAround(Selector selector, uint32_t offset) {
  RaiseFault("access at " + Hex(selector, 4) + ":" + Hex(offset, 8) + " wraps the address space");
}

[[noreturn, gnu::cold, gnu::noinline]] void OutsideBlocks(Selector selector, uint32_t offset,
                                                          uint32_t count, Access access,
                                                          uint32_t linear) {
  RaiseFault(std::string(AccessName(access)) + " of " + std::to_string(count) + " bytes at " +
             Hex(selector, 4) + ":" + Hex(offset, 8) + " (linear " + Hex(linear, 8) +
             "h) outside any allocated block");
}

}  // namespace

uint8_t* Memory::CheckedSpan(Selector selector, uint32_t offset, uint32_t count, Access access) {
  Slot* slot = Lookup(selector);
  if (slot == nullptr) BadSelector(selector, access);
  // The last byte touched, in 64 bits so that a high offset cannot wrap. Under limit 0xFFFF,
  // offset 0xFFFE with count 2 ends at 0xFFFF and passes; count 3 ends at 0x10000 and faults.
  uint64_t last = uint64_t(offset) + (count == 0 ? 0 : count - 1);
  uint32_t limit = slot->Image.EffectiveLimit();
  if (last > limit && !(count == 0 && offset == 0)) {
    BeyondLimit(selector, offset, count, access, limit);
  }
  uint32_t base = slot->Image.Base();
  uint64_t linear = uint64_t(base) + offset;
  if (linear + count > 0xFFFFFFFFull) WrapsAround(selector, offset);
  uint8_t* bytes = Resolve(uint32_t(linear), count, access, selector, offset);
  // Conventional memory is not remembered: the video window must be asked anew on each access, as
  // its answer may differ for reads and writes.
  if (count > 0 && linear >= ConventionalSize) RememberBlock(*slot, base, limit, uint32_t(linear));
  return bytes;
}

// After an access at linear that Resolve found in a block.
void Memory::RememberBlock(Slot& slot, uint32_t base, uint32_t limit, uint32_t linear) {
  const Block* block = BlockAt(linear);
  if (block == nullptr) return;
  slot.Last = Found{ImageBits(slot.Image), blocksFreed_, base, limit, block};
}

// Picks the storage behind a linear range, which must lie wholly in one region. Bytes 0x9FFFE to
// 0xA0001 overlap the window without starting in it and fault, as does a range across 1 MB or past
// a block's end. A zero count gets a dummy byte's address instead.
uint8_t* Memory::Resolve(uint32_t linear, uint32_t count, Access access, Selector selector,
                         uint32_t offset) {
  static uint8_t nothing = 0;
  uint64_t end = uint64_t(linear) + count;
  if (end <= ConventionalSize) {
    bool inWindow = end > VideoWindowBase && linear < VideoWindowBase + TileSize;
    if (!inWindow) return count == 0 ? &nothing : &conventional_[linear];
    if (linear >= VideoWindowBase && end <= VideoWindowBase + TileSize && video_ != nullptr) {
      return count == 0 ? &nothing : video_->WindowBytes(linear - VideoWindowBase, count, access);
    }
  } else {
    const Block* block = BlockAt(linear);
    if (block != nullptr && end <= uint64_t(block->Base) + block->Size) {
      return count == 0 ? &nothing : &block->Bytes[linear - block->Base];
    }
  }
  if (count == 0) return &nothing;
  OutsideBlocks(selector, offset, count, access, linear);
}

// The block that holds the byte at linear, or nullptr. The two blocks found last are tried
// first: accesses come in long runs on one or two blocks (a text drawn from the font's block
// into a picture's).
const Memory::Block* Memory::BlockAt(uint32_t linear) {
  auto holds = [linear](const Block* block) {
    return block != nullptr && linear >= block->Base && linear - block->Base < block->Size;
  };
  if (holds(recentBlocks_[0])) return recentBlocks_[0];
  if (holds(recentBlocks_[1])) {
    std::swap(recentBlocks_[0], recentBlocks_[1]);
    return recentBlocks_[0];
  }
  // Only the last base not above linear can hold it. With blocks at 0x110000 and 0x140000, linear
  // 0x12C000 leads to the first; if that has 0x18000 bytes, the distance 0x1C000 lies in the gap
  // after it.
  auto next = blocks_.upper_bound(linear);
  if (next == blocks_.begin()) return nullptr;
  const Block* block = &std::prev(next)->second;
  if (linear - block->Base >= block->Size) return nullptr;
  // std::map keeps its elements in place when others come and go, so these pointers hold until
  // their own block is erased.
  recentBlocks_ = {block, recentBlocks_[0]};
  return block;
}

uint32_t Memory::ReadableBytes(Selector selector, uint32_t offset) {
  Slot* slot = Lookup(selector);
  if (slot == nullptr) return 0;
  // One byte is enough to test the remembered block. At offset 0xFF00 of the first tile over
  // 0x18000 bytes, the limit leaves 0x100 and the block 0x8100, so the answer is 0x100.
  if (const uint8_t* at = FromLastBlock(*slot, offset, 1)) {
    const Block& block = *slot->Last.In;
    uint64_t inBlock = uint64_t(block.Size) - uint64_t(at - block.Bytes.get());
    return uint32_t(std::min(uint64_t(slot->Last.Limit) - offset + 1, inBlock));
  }
  if (offset > slot->Image.EffectiveLimit()) return 0;
  uint64_t byLimit = uint64_t(slot->Image.EffectiveLimit()) - offset + 1;
  uint64_t linear = uint64_t(slot->Image.Base()) + offset;
  uint64_t inMemory = 0;
  if (linear < ConventionalSize) {
    bool inWindow = linear >= VideoWindowBase && linear < VideoWindowBase + TileSize;
    // Stops at the borders Resolve keeps: linear 0x9FF00 leaves 0x100 bytes before the window. A
    // window without a device leaves 0.
    uint64_t end = inWindow ? (video_ != nullptr ? VideoWindowBase + TileSize : linear)
                            : (linear < VideoWindowBase ? VideoWindowBase : ConventionalSize);
    inMemory = end - linear;
  } else if (const Block* block = linear > UINT32_MAX ? nullptr : BlockAt(uint32_t(linear))) {
    inMemory = uint64_t(block->Base) + block->Size - linear;
  }
  return uint32_t(std::min(byLimit, inMemory));
}

// Goes straight to the backing bytes, with no selector and no call to the video device, even for
// addresses in the window.
uint8_t* Memory::Conventional(uint32_t linear, uint32_t count) {
  if (uint64_t(linear) + count > ConventionalSize) {
    RaiseFault("real-mode access at linear " + Hex(linear, 8) + "h beyond 1 MB");
  }
  return &conventional_[linear];
}

uint8_t Memory::Read8(Selector selector, uint32_t offset) {
  return *Span(selector, offset, 1, Access::Read);
}

// Both bytes must lie within the limit: at offset 0xFFFF of a full tile this faults and does not
// go on into the next tile.
uint16_t Memory::Read16(Selector selector, uint32_t offset) {
  return ReadU16LE(Span(selector, offset, 2, Access::Read));
}

uint32_t Memory::Read32(Selector selector, uint32_t offset) {
  return ReadU32LE(Span(selector, offset, 4, Access::Read));
}

void Memory::Write8(Selector selector, uint32_t offset, uint8_t value) {
  *Span(selector, offset, 1, Access::Write) = value;
}

void Memory::Write16(Selector selector, uint32_t offset, uint16_t value) {
  WriteU16LE(Span(selector, offset, 2, Access::Write), value);
}

// Span checks all four bytes before the first is stored, so a faulting write leaves memory
// unchanged.
void Memory::Write32(Selector selector, uint32_t offset, uint32_t value) {
  WriteU32LE(Span(selector, offset, 4, Access::Write), value);
}

}  // namespace platform
