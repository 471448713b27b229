/*
 * Emulates a banked SVGA card whose limits come from one profile copied at construction. The
 * constructor writes the BIOS strings, mode list and window function byte into conventional
 * memory, and the VBE information calls hand out far pointers to them. Mode sets and window moves
 * arrive as register blocks and change mode_ and position_, which WindowBytes turns into an
 * address in vram_. Frame reads the same state to describe the picture, and serial_ grows with
 * mode sets, DAC data and write accesses so that a viewer can notice a change.
 */
#include "platform/video_card.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"

namespace platform {
namespace {

constexpr uint16_t VbeSupported = 0x004F;
constexpr uint16_t VbeFailed = 0x014F;
constexpr uint32_t WindowSize = 0x10000;
constexpr uint32_t VgaTextBase = 0xB8000;

// ModeAttributes: supported, optional information present, colour, graphics.
constexpr uint16_t ModeSupported = 0x0001;
constexpr uint16_t GraphicsModeAttributes = 0x001A;
// Window attributes: relocatable, readable, writeable.
constexpr uint8_t WindowRelocatable = 0x01;
constexpr uint8_t WindowReadable = 0x02;
constexpr uint8_t WindowWriteable = 0x04;

// The default profile has to stay first. The memory size decides which modes a card can set: with
// 1 MB (1,048,576 bytes) 1024x768 needs 786,432 bytes and fits, while 1280x1024 needs 1,310,720
// and does not.
constexpr CardProfile Profiles[] = {
    {DefaultCardName, 0x0200, 64, 4u << 20, true, false},
    {"vbe12", 0x0102, 4, 2u << 20, true, false},
    {"vbe3", 0x0300, 16, 4u << 20, true, false},
    {"split", 0x0200, 64, 4u << 20, true, true},
    {"vbe2-1mb", 0x0200, 64, 1u << 20, true, false},
};

// A real-mode far pointer stores its offset before its segment, so C000:0200 becomes the bytes 00
// 02 00 C0.
void PutFar(uint8_t* at, uint16_t segment, uint16_t offset) {
  WriteU16LE(at, offset);
  WriteU16LE(at + 2, segment);
}

}  // namespace

std::span<const CardProfile> CardProfiles() { return Profiles; }

const CardProfile* FindCardProfile(std::string_view name) {
  for (const CardProfile& profile : Profiles) {
    if (profile.Name == name) return &profile;
  }
  return nullptr;
}

std::string CardProfileNames() {
  std::string names;
  for (const CardProfile& profile : Profiles) {
    if (!names.empty()) names += ", ";
    names += profile.Name;
  }
  return names;
}

// The extra 64 KB lets a window placed near the end of memory run past it without leaving the
// vector. WriteRom writes through memory_, so the memory must be usable before the card is built,
// and it must outlive the card.
VideoCard::VideoCard(const CardProfile& profile, Memory& memory)
    : profile_(profile), memory_(memory), vram_(profile.MemoryBytes + WindowSize, 0) {
  WriteRom();
}

// Mode 13h is listed for Frame. WriteRom dereferences the result unchecked for the modes it lists,
// so those numbers must remain in this table.
const VideoCard::ModeGeometry* VideoCard::FindMode(uint16_t number) {
  static constexpr ModeGeometry Modes[] = {{0x13, 320, 200},
                                           {0x101, 640, 480},
                                           {0x103, 800, 600},
                                           {0x105, 1024, 768},
                                           {0x107, 1280, 1024}};
  for (const ModeGeometry& mode : Modes) {
    if (mode.Number == number) return &mode;
  }
  return nullptr;
}

bool VideoCard::HasMemoryFor(const ModeGeometry& mode) const {
  return uint32_t(mode.Width) * mode.Height <= profile_.MemoryBytes;
}

void VideoCard::WriteRom() {
  auto text = [&](uint16_t offset, std::string_view s) {
    // Segment times 16 plus offset gives the linear address, C0200h for the first string. The
    // string offsets lie 20h bytes apart, so a text and its terminating zero must fit in 32 bytes.
    uint8_t* at = memory_.Conventional(uint32_t(RomSegment) * 16 + offset, uint32_t(s.size() + 1));
    std::memcpy(at, s.data(), s.size());
    at[s.size()] = 0;
  };
  text(OemStringOffset, "Marziplex SVGA");
  text(VendorNameOffset, "Marziplex");
  text(ProductNameOffset, "Emulated SVGA card");
  text(ProductRevOffset, "1.0");
  uint8_t* list = memory_.Conventional(uint32_t(RomSegment) * 16 + ModeListOffset, 16);
  size_t entries = 0;
  // The entry count advances just for modes that fit, so the list has no gaps before its FFFFh
  // terminator. A 1 MB card lists 101h, 103h and 105h, with the terminator at byte 6.
  for (uint16_t number : {0x101, 0x103, 0x105, 0x107}) {
    if (HasMemoryFor(*FindMode(uint16_t(number))))
      WriteU16LE(list + 2 * entries++, uint16_t(number));
  }
  WriteU16LE(list + 2 * entries, 0xFFFF);
  // The window function's entry point: a far return, for anyone who disassembles it.
  *memory_.Conventional(uint32_t(RomSegment) * 16 + WindowFunctionOffset, 1) = 0xCB;
}

uint8_t* VideoCard::RealModeBuffer(uint16_t segment, uint16_t offset, uint32_t count) {
  return memory_.Conventional(uint32_t(segment) * 16 + offset, count);
}

bool VideoCard::Vbe(Regs& regs) {
  switch (regs.AL()) {
    case 0x00:
      ControllerInfo(regs);
      return false;
    case 0x01:
      ModeInfo(regs);
      return false;
    case 0x02: {
      uint16_t before = mode_;
      SetVesaMode(regs);
      // Setting the current mode again also counts as a change, because a successful set resets
      // the window positions and may clear video memory.
      return regs.AX == VbeSupported || before != mode_;
    }
    case 0x03:
      regs.BX = mode_;
      regs.AX = VbeSupported;
      return false;
    case 0x05:
      WindowControl(regs, WindowRoute::Int10);
      return false;
    default:
      regs.AX = VbeFailed;
      return false;
  }
}

void VideoCard::ControllerInfo(Regs& regs) {
  uint8_t* block = RealModeBuffer(regs.ES, regs.DI, 512);
  // A caller that writes "VBE2" first asks a VBE 2.0 BIOS for the 512-byte form.
  bool longForm = profile_.VbeVersion >= 0x0200 && std::memcmp(block, "VBE2", 4) == 0;
  // The clear wipes out the caller's signature, which is why it is compared first. Without
  // \"VBE2\" just 256 bytes are touched, as the caller may have reserved no more.
  std::memset(block, 0, longForm ? 512 : 256);
  std::memcpy(block, "VESA", 4);
  WriteU16LE(block + 0x04, profile_.VbeVersion);
  PutFar(block + 0x06, RomSegment, OemStringOffset);
  PutFar(block + 0x0E, RomSegment, ModeListOffset);
  WriteU16LE(block + 0x12, uint16_t(profile_.MemoryBytes / WindowSize));
  if (profile_.VbeVersion >= 0x0200) {
    WriteU16LE(block + 0x14, 0x0100);
    PutFar(block + 0x16, RomSegment, VendorNameOffset);
    PutFar(block + 0x1A, RomSegment, ProductNameOffset);
    PutFar(block + 0x1E, RomSegment, ProductRevOffset);
  }
  regs.AX = VbeSupported;
}

void VideoCard::ModeInfo(Regs& regs) {
  uint8_t* block = RealModeBuffer(regs.ES, regs.DI, 256);
  std::memset(block, 0, 256);
  const ModeGeometry* mode = FindMode(regs.CX & 0x1FF);
  if (mode == nullptr) {
    // The block is left blank, so that no stale answer reads as a supported mode.
    regs.AX = VbeFailed;
    return;
  }
  uint16_t attributes = GraphicsModeAttributes;
  // A known mode that is too big for the card still succeeds as a query, but with the supported
  // bit clear: mode 107h on the 1 MB card reports 001Ah instead of 001Bh.
  if (HasMemoryFor(*mode)) attributes |= ModeSupported;
  WriteU16LE(block + 0x00, attributes);
  if (profile_.SplitWindows) {
    block[0x02] = WindowRelocatable | WindowWriteable;
    block[0x03] = WindowRelocatable | WindowReadable;
  } else {
    block[0x02] = WindowRelocatable | WindowReadable | WindowWriteable;
    block[0x03] = 0;
  }
  WriteU16LE(block + 0x04, profile_.GranularityKb);
  WriteU16LE(block + 0x06, 64);
  WriteU16LE(block + 0x08, 0xA000);
  // Both windows share segment A000h on a split card; WindowBytes tells them apart by the
  // direction of the access.
  WriteU16LE(block + 0x0A, HasWindowB() ? 0xA000 : 0);
  if (profile_.OffersWindowFunction) PutFar(block + 0x0C, RomSegment, WindowFunctionOffset);
  WriteU16LE(block + 0x10, mode->Width);
  WriteU16LE(block + 0x12, mode->Width);
  WriteU16LE(block + 0x14, mode->Height);
  block[0x16] = 8;  // character cell
  block[0x17] = 16;
  block[0x18] = 1;  // planes
  block[0x19] = 8;  // bits per pixel
  block[0x1A] = 1;  // banks
  block[0x1B] = 4;  // packed pixel
  block[0x1C] = 0;  // bank size
  uint32_t frame = uint32_t(mode->Width) * mode->Height;
  // The field holds the number of extra pages, one less than the frames that fit. For 640x480 on a
  // 4 MB card, 4,194,304 / 307,200 gives 13 whole frames, so 12 is stored.
  block[0x1D] = uint8_t(std::min<uint32_t>(255, profile_.MemoryBytes / frame - 1));
  block[0x1E] = 1;
  if (profile_.VbeVersion >= 0x0300) {
    WriteU16LE(block + 0x32, mode->Width);
    block[0x34] = block[0x1D];
  }
  regs.AX = VbeSupported;
}

void VideoCard::Clear() { std::fill(vram_.begin(), vram_.end(), uint8_t(0)); }

// Bit 7 is a flag and not part of the number: 83h selects mode 3 and leaves memory as it was.
// mode_ must be assigned before Graphics() is asked below, since that decides whether the text
// page is blanked.
void VideoCard::SetVgaMode(uint8_t mode) {
  bool keepMemory = (mode & 0x80) != 0;
  mode_ = mode & 0x7F;
  position_[0] = position_[1] = 0;
  if (!keepMemory) Clear();
  if (!keepMemory && !Graphics()) ClearTextPage();
  ++serial_;
}

// The BIOS blanks the text page and homes the cursor of every page when it sets a text mode.
void VideoCard::ClearTextPage() {
  uint8_t* page = memory_.Conventional(VgaTextBase, 0x8000);
  for (size_t i = 0; i < 0x4000; ++i) {
    WriteU16LE(page + 2 * i, BlankCell);
  }
  std::memset(memory_.Conventional(CursorPositionsAddress, 16), 0, 16);
}

void VideoCard::SetVesaMode(Regs& regs) {
  uint16_t number = regs.BX & 0x3FFF;
  bool keepMemory = (regs.BX & 0x8000) != 0;
  bool linear = (regs.BX & 0x4000) != 0;
  if (number < 0x100) {
    SetVgaMode(uint8_t((number & 0x7F) | (keepMemory ? 0x80 : 0)));
    regs.AX = VbeSupported;
    return;
  }
  const ModeGeometry* mode = FindMode(number);
  // All reasons to refuse are tested before any state changes, so a failed call leaves the old
  // mode, windows and picture in place. BX = 8101h sets mode 101h and keeps memory; 4101h asks for
  // a linear buffer and fails.
  if (linear || mode == nullptr || !HasMemoryFor(*mode)) {
    regs.AX = VbeFailed;
    return;
  }
  mode_ = number;
  position_[0] = position_[1] = 0;
  if (!keepMemory) Clear();
  ++serial_;
  regs.AX = VbeSupported;
}

// BL picks the window and BH the action: 0 moves it to DX, 1 returns its position in DX. A move
// leaves serial_ alone, because Frame shows memory from its start wherever the windows are.
void VideoCard::WindowControl(Regs& regs, WindowRoute route) {
  uint8_t window = regs.BL();
  if (window > 1 || (window == 1 && !HasWindowB())) {
    regs.AX = VbeFailed;
    return;
  }
  if (regs.BH() == 1) {
    regs.DX = position_[window];
    regs.AX = VbeSupported;
    return;
  }
  // The window's first byte must lie inside real memory, which WindowBytes relies on. With 4 KB
  // steps and 2 MB, position 511 is accepted and 512 (2,097,152) is refused.
  if (regs.BH() != 0 || uint64_t(regs.DX) * GranularityBytes() >= profile_.MemoryBytes) {
    regs.AX = VbeFailed;
    return;
  }
  position_[window] = regs.DX;
  if (keepLog_) log_.push_back(WindowMove{window, regs.DX, route});
  regs.AX = VbeSupported;
}

void VideoCard::WindowFunction(Regs& regs) {
  // The direct call takes the registers of function 05h and reports nothing; AX is kept.
  uint16_t ax = regs.AX;
  WindowControl(regs, WindowRoute::FarCall);
  regs.AX = ax;
}

uint32_t VideoCard::WindowFunctionLinear() const {
  return profile_.OffersWindowFunction ? uint32_t(RomSegment) * 16 + WindowFunctionOffset : 0;
}

// Restarting at red drops the rest of a half-written colour, so the next three data bytes form a
// whole entry again.
void VideoCard::DacWriteIndex(uint8_t index) {
  dacIndex_ = index;
  dacComponent_ = 0;
}

void VideoCard::DacData(uint8_t value) {
  // Each entry takes three bytes, so index 255 with component 2 lands on 767, the last element of
  // dac_.
  dac_[dacIndex_ * 3 + dacComponent_] = value & 0x3F;
  if (++dacComponent_ == 3) {
    dacComponent_ = 0;
    ++dacIndex_;  // wraps from 255 to 0, as the DAC's 8-bit index does
  }
  ++serial_;
}

uint8_t* VideoCard::WindowBytes(uint32_t offset, uint32_t count, Access access) {
  // A VGA mode maps the start of video memory; a VESA mode shows the window's position.
  // Writes go through window A, reads through B on a card whose window A cannot be read.
  int window = access == Access::Read && profile_.SplitWindows ? 1 : 0;
  uint32_t base = VesaMode() ? position_[window] * GranularityBytes() : 0;
  // The count rises when the pointer is handed out, before the caller has stored anything through
  // it.
  if (access == Access::Write) ++serial_;
  (void)count;  // offset + count <= 64 KB and base < MemoryBytes keep it inside the pad
  // With 4 KB steps the last position starts at 2,093,056, so offset 65,535 reaches 2,158,591:
  // past the 2 MB of memory but still inside the pad.
  return &vram_[base + offset];
}

FrameView VideoCard::Frame() const {
  FrameView frame;
  frame.Mode = mode_;
  frame.Serial = serial_;
  frame.Dac = dac_;
  // A VESA number gets into mode_ only after FindMode has accepted it, so the null case here means
  // a mode that is not graphics. Other VGA numbers, such as 12h, are shown as text too.
  const ModeGeometry* mode = Graphics() ? FindMode(mode_) : nullptr;
  if (mode != nullptr) {
    frame.Graphics = true;
    frame.Width = mode->Width;
    frame.Height = mode->Height;
    frame.BytesPerLine = mode->Width;
    frame.Vram = vram_.data();
    // The size leaves out the pad, which is no part of the card's memory.
    frame.VramSize = profile_.MemoryBytes;
  } else {
    frame.Width = 80;
    frame.Height = 25;
    frame.BytesPerLine = 160;
    frame.Vram = memory_.Conventional(VgaTextBase, 80 * 25 * 2);
    frame.VramSize = size_t(80) * 25 * 2;
  }
  frame.TextCells = memory_.Conventional(VgaTextBase, TextColumns * TextRows * 2);
  frame.TextColumns = TextColumns;
  frame.TextRows = TextRows;
  const uint8_t* cursor = memory_.Conventional(CursorPositionsAddress, 2);
  frame.CursorColumn = cursor[0];
  frame.CursorRow = cursor[1];
  return frame;
}

}  // namespace platform
