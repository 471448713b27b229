#pragma once
// Protected-mode memory of the emulated PC: the descriptor table, the runtime manager's global
// blocks with their 64 KB tile selectors, conventional memory below 1 MB (with the video window
// at A000h) and the DPMI descriptor services. Every access goes through Span(), which checks
// the selector and the offset against the descriptor's limit and against the block behind the
// linear address; an access outside is a Fault, never undefined behaviour.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using Selector = uint16_t;

enum class Access { Read, Write };

// The device behind real-mode segment A000h (the video card's 64 KB window). Reads and writes
// may see different windows, as on a card whose window A is write-only.
class VideoWindowDevice {
 public:
  virtual ~VideoWindowDevice() = default;
  // Bytes [offset, offset + count) of the window for the access; count >= 1 and
  // offset + count <= 65536.
  virtual uint8_t* WindowBytes(uint32_t offset, uint32_t count, Access access) = 0;
};

// The standard 8-byte x86 segment descriptor image.
struct DescriptorImage {
  uint8_t Bytes[8] = {};

  uint32_t Base() const;
  uint32_t RawLimit() const;        // the 20-bit limit field
  uint32_t EffectiveLimit() const;  // in bytes, after the granularity bit
  bool PageGranular() const { return (Bytes[6] & 0x80) != 0; }
  void SetBase(uint32_t base);
  void SetRawLimit(uint32_t limit);  // low 20 bits; other bits of byte 6 are kept
};

class Memory {
 public:
  struct Settings {
    uint64_t Ceiling = uint64_t(1) << 30;  // bytes of global blocks that may be allocated at once
    bool ScatterTiles = false;             // give huge blocks out-of-place tiles (for tests)
  };

  static constexpr uint16_t AHINCR = 8;  // distance between the selectors of consecutive tiles
  static constexpr uint32_t ConventionalSize = 0x100000;
  static constexpr uint32_t VideoWindowBase = 0xA0000;

  explicit Memory(Settings settings);
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  ~Memory();

  // Runtime manager (KERNEL) functions.
  uint16_t GlobalAlloc(uint16_t flags, uint32_t size);  // handle, 0 on failure
  // For tests, memory that runs out: a GlobalAlloc the predicate answers true for fails.
  void SetRefusal(std::function<bool(uint32_t size)> refuse) { refuse_ = std::move(refuse); }
  uint32_t GlobalLock(uint16_t handle);      // far address selector:0, 0 on failure
  uint16_t GlobalHandle(Selector selector);  // 0 when the selector is no block's
  void GlobalUnlock(uint16_t handle);
  void GlobalFree(uint16_t handle);
  uint32_t GetSelectorBase(Selector selector);
  void SetSelectorBase(Selector selector, uint32_t base);
  void SetSelectorLimit(Selector selector, uint32_t limit);
  Selector AllocSelector(Selector copyFrom);  // 0: a fresh data selector with base 0, limit 0
  void FreeSelector(Selector selector);
  Selector AllocDStoCSAlias(Selector data);
  uint32_t GlobalDOSAlloc(
      uint32_t bytes);  // segment in the high word, selector in the low; 0 on failure
  void GlobalDOSFree(Selector selector);

  // DPMI services (INT 31h). The bool results are "carry clear".
  bool GetDescriptor(Selector selector, DescriptorImage& image);        // 000Bh
  bool SetDescriptor(Selector selector, const DescriptorImage& image);  // 000Ch
  Selector SegmentToDescriptor(uint16_t segment);                       // 0002h
  bool GetSegmentBase(Selector selector, uint32_t& base);               // 0006h

  // Checked access to count bytes at selector:offset. count may be 0.
  uint8_t* Span(Selector selector, uint32_t offset, uint32_t count, Access access) {
    const Slot* slot = Lookup(selector);
    if (uint8_t* bytes = slot == nullptr ? nullptr : FromLastBlock(*slot, offset, count)) {
      return bytes;
    }
    return CheckedSpan(selector, offset, count, access);
  }
  // How many bytes from selector:offset on a read may reach: up to the limit, and no further
  // than the block behind it. 0 for a bad selector or an offset outside.
  uint32_t ReadableBytes(Selector selector, uint32_t offset);
  uint8_t Read8(Selector selector, uint32_t offset);
  uint16_t Read16(Selector selector, uint32_t offset);
  uint32_t Read32(Selector selector, uint32_t offset);
  void Write8(Selector selector, uint32_t offset, uint8_t value);
  void Write16(Selector selector, uint32_t offset, uint16_t value);
  void Write32(Selector selector, uint32_t offset, uint32_t value);

  // Real-mode (linear below 1 MB) memory, for the BIOS data area and text memory.
  uint8_t* Conventional(uint32_t linear, uint32_t count);

  void AttachVideoWindow(VideoWindowDevice* device) { video_ = device; }
  uint64_t BytesInUse() const { return inUse_; }
  size_t BlocksInUse() const { return blocks_.size(); }

 private:
  std::function<bool(uint32_t)> refuse_;
  struct Block {
    uint32_t Base = 0;
    uint32_t Size = 0;
    std::unique_ptr<uint8_t[]> Bytes;
    uint16_t FirstIndex = 0;
    uint16_t Tiles = 0;
  };
  // What the last access through a selector into a block found: while the descriptor and the
  // blocks stay as they were, the next access is checked against its limit and block alone.
  struct Found {
    uint64_t Image = 0;   // the descriptor's 8 bytes at the time
    uint64_t Blocks = 0;  // blocksFreed_ at the time
    uint32_t Base = 0;
    uint32_t Limit = 0;
    const Block* In = nullptr;
  };
  static uint64_t ImageBits(const DescriptorImage& image) {
    uint64_t bits = 0;
    std::memcpy(&bits, image.Bytes, sizeof bits);
    return bits;
  }
  struct Slot {
    bool Used = false;
    DescriptorImage Image;
    Found Last;
  };
  struct DosBlock {
    uint32_t Base = 0;
    uint32_t Size = 0;
  };

  static constexpr uint16_t SlotCount = 8192;

  Slot* Lookup(Selector selector) {
    if ((selector & 7) != 7) return nullptr;
    uint16_t index = selector >> 3;
    if (index == 0 || index >= SlotCount || !slots_[index].Used) return nullptr;
    return &slots_[index];
  }
  Slot& Checked(Selector selector, const char* operation);
  int FindFreeSlots(uint16_t count) const;
  Selector MakeSelector(uint16_t index) const { return Selector((index << 3) | 7); }
  uint32_t FindLinearRange(uint32_t size) const;
  uint8_t* Resolve(uint32_t linear, uint32_t count, Access access, Selector selector,
                   uint32_t offset);
  Block* BlockOf(Selector handle);
  const Block* BlockAt(uint32_t linear);
  // The access as CheckedSpan's checks would pass it, or nullptr to make them.
  uint8_t* FromLastBlock(const Slot& slot, uint32_t offset, uint32_t count) const {
    const Found& last = slot.Last;
    if (last.In == nullptr || last.Blocks != blocksFreed_ || last.Image != ImageBits(slot.Image)) {
      return nullptr;
    }
    if (count == 0 || uint64_t(offset) + count - 1 > last.Limit) return nullptr;
    uint64_t linear = uint64_t(last.Base) + offset;
    const Block& block = *last.In;
    if (linear < block.Base || linear + count > uint64_t(block.Base) + block.Size) return nullptr;
    return &block.Bytes[linear - block.Base];
  }
  uint8_t* CheckedSpan(Selector selector, uint32_t offset, uint32_t count, Access access);
  void RememberBlock(Slot& slot, uint32_t base, uint32_t limit, uint32_t linear);

  Settings settings_;
  std::vector<Slot> slots_;
  std::map<uint32_t, Block> blocks_;        // by linear base
  std::map<uint32_t, DosBlock> dosBlocks_;  // by linear base, keyed selector below
  std::map<Selector, uint32_t> dosSelectors_;
  std::map<uint16_t, Selector> segmentSelectors_;
  std::vector<uint8_t> conventional_;
  VideoWindowDevice* video_ = nullptr;
  uint64_t inUse_ = 0;
  uint64_t blocksFreed_ = 0;  // counts GlobalFree, so that no Found outlives its block
  std::array<const Block*, 2> recentBlocks_ = {};  // the blocks BlockAt found last, latest first
};

}  // namespace platform
