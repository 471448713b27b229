#pragma once
// The emulated PC's SVGA card: video memory behind a 64 KB window at A000h (windows A and B),
// the VESA BIOS Extension (INT 10h functions 4F00h to 4F05h and the BIOS window function),
// the VGA modes 3 and 13h and the VGA DAC. The card's profile decides the VBE version, the
// window granularity, the amount of memory, whether the BIOS offers a window function and
// whether reads and writes go through different windows.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/host_port.h"
#include "platform/memory.h"
#include "platform/registers.h"

namespace platform {

struct CardProfile {
  std::string_view Name;
  uint16_t VbeVersion = 0x0200;  // BCD: 0102h, 0200h, 0300h
  uint16_t GranularityKb = 64;   // the window moves in steps of this many KB
  uint32_t MemoryBytes = 4u << 20;
  bool OffersWindowFunction = true;  // WinFuncPtr is not 0000h:0000h
  bool SplitWindows = false;         // window A write-only, window B read-only
};

// The card a machine gets unless it is told otherwise: an ordinary VBE 2.0 card.
inline constexpr std::string_view DefaultCardName = "vbe2";
// The profiles the machine can be built with, the default first. This is the one list of the
// cards: the host's --card option and its help, the fuzz target and the card tables of the
// tests take it from here, and a test holds the documents that name the cards to it.
std::span<const CardProfile> CardProfiles();
// The profile of that name; nullptr for an unknown name.
const CardProfile* FindCardProfile(std::string_view name);
// Their names in that order, joined by ", ", for help texts and error messages.
std::string CardProfileNames();

// How a window move reached the card.
enum class WindowRoute : uint8_t { Int10, FarCall };

// One move of a window, as the card logs it for tests.
struct WindowMove {
  uint8_t Window = 0;     // 0 = A, 1 = B
  uint16_t Position = 0;  // in units of the granularity
  WindowRoute Route = WindowRoute::Int10;
  bool operator==(const WindowMove&) const = default;
};

class VideoCard : public VideoWindowDevice {
 public:
  // Where the card's BIOS keeps its strings, its mode list and its window function.
  static constexpr uint16_t RomSegment = 0xC000;
  static constexpr uint16_t OemStringOffset = 0x0200;
  static constexpr uint16_t VendorNameOffset = 0x0220;
  static constexpr uint16_t ProductNameOffset = 0x0240;
  static constexpr uint16_t ProductRevOffset = 0x0260;
  static constexpr uint16_t ModeListOffset = 0x0280;
  static constexpr uint16_t WindowFunctionOffset = 0x0300;

  VideoCard(const CardProfile& profile, Memory& memory);

  // INT 10h AH = 4Fh, the VBE functions; ES:DI are a real-mode buffer address, as the DPMI
  // host passes them. Returns true when the video mode changed.
  bool Vbe(Regs& regs);
  // INT 10h AH = 00h: a VGA mode (3 text, 13h graphics; bit 7 keeps the memory).
  void SetVgaMode(uint8_t mode);
  // The BIOS window function, reached by a far call to its entry point.
  void WindowFunction(Regs& regs);
  uint32_t WindowFunctionLinear() const;  // 0 when the BIOS offers none

  // The DAC: port 3C8h sets the write index, port 3C9h takes red, green and blue in turn
  // (6 bits each) and advances the index after each blue.
  void DacWriteIndex(uint8_t index);
  void DacData(uint8_t value);
  const uint8_t* Dac() const { return dac_; }

  uint16_t Mode() const { return mode_; }
  bool Graphics() const { return mode_ == 0x13 || mode_ >= 0x100; }
  bool VesaMode() const { return mode_ >= 0x100; }
  uint16_t RefreshRateHz() const { return VesaMode() ? 60 : 70; }
  FrameView Frame() const;
  const CardProfile& Profile() const { return profile_; }
  uint16_t WindowPosition(int window) const { return position_[window & 1]; }

  // Every window move since the last clear, kept only once a test has asked for it: a reader
  // moves the windows millions of times in a long session.
  void KeepWindowLog() { keepLog_ = true; }
  const std::vector<WindowMove>& WindowLog() const { return log_; }
  void ClearWindowLog() { log_.clear(); }

  uint8_t* WindowBytes(uint32_t offset, uint32_t count, Access access) override;

 private:
  struct ModeGeometry {
    uint16_t Number;
    uint16_t Width;
    uint16_t Height;
  };
  static const ModeGeometry* FindMode(uint16_t number);
  bool HasMemoryFor(const ModeGeometry& mode) const;
  void WriteRom();
  void ControllerInfo(Regs& regs);
  void ModeInfo(Regs& regs);
  void SetVesaMode(Regs& regs);
  void WindowControl(Regs& regs, WindowRoute route);
  uint8_t* RealModeBuffer(uint16_t segment, uint16_t offset, uint32_t count);
  void Clear();
  void ClearTextPage();
  bool HasWindowB() const { return profile_.SplitWindows; }
  uint32_t GranularityBytes() const { return uint32_t(profile_.GranularityKb) * 1024; }

  CardProfile profile_;
  Memory& memory_;
  std::vector<uint8_t> vram_;  // the card's memory and a 64 KB pad the window may show
  uint16_t mode_ = 3;
  uint16_t position_[2] = {0, 0};
  uint8_t dac_[768] = {};
  uint8_t dacIndex_ = 0;
  uint8_t dacComponent_ = 0;
  uint64_t serial_ = 1;
  bool keepLog_ = false;
  std::vector<WindowMove> log_;
};

}  // namespace platform
