// The emulated SVGA card: VBE information blocks byte for byte, mode setting, the windows and
// their log, the BIOS window function and the DAC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using platform::Access;
using platform::Regs;
using platform::WindowMove;
using platform::WindowRoute;

constexpr uint16_t BufferSegment = 0x2000;  // a free stretch of conventional memory
// 2000h * 16 is 20000h. The card is given the segment in ES and the tests read the same bytes by
// this linear address.
constexpr uint32_t BufferLinear = uint32_t(BufferSegment) * 16;

struct CardMachine {
  explicit CardMachine(const std::string& card) : Machine(ConfigFor(card)), Scope(Machine) {}
  platform::MachineConfig ConfigFor(const std::string& card) {
    platform::MachineConfig config;
    config.Directory = Dir.Path();
    config.Card = card;
    return config;
  }
  // Points into the emulated memory itself, so a pointer taken once shows what later calls write
  // there.
  uint8_t* Buffer() { return Machine.Mem().Conventional(BufferLinear, 512); }
  // Makes one BIOS video call and returns the registers as the call left them. In AX, 004Fh means
  // success and 014Fh that the function exists but failed.
  Regs Vbe(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Regs regs;
    regs.AX = ax;
    regs.BX = bx;
    regs.CX = cx;
    regs.DX = dx;
    regs.ES = BufferSegment;
    Machine.Int10(regs);
    return regs;
  }
  // The far pointer is stored offset first, then segment: bytes 34 12 00 20 are 2000h:1234h, which
  // is linear 21234h. Only one byte is asked for, so the string is read up to its terminating
  // zero.
  std::string CString(uint8_t* farPointer) {
    uint32_t linear = uint32_t(Word(farPointer + 2)) * 16 + Word(farPointer);
    return reinterpret_cast<const char*>(Machine.Mem().Conventional(linear, 1));
  }
  // Keeps the closing FFFFh in the result, so a comparison also proves that the list ends where it
  // should. Without that word the loop would not stop.
  std::vector<uint16_t> ModeList(uint8_t* farPointer) {
    uint32_t linear = uint32_t(Word(farPointer + 2)) * 16 + Word(farPointer);
    std::vector<uint16_t> modes;
    for (;; linear += 2) {
      uint16_t mode = Word(Machine.Mem().Conventional(linear, 2));
      modes.push_back(mode);
      if (mode == 0xFFFF) return modes;
    }
  }
  static uint16_t Word(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

  // The order of these members matters: Machine is built from a configuration that reads Dir, and
  // Scope needs Machine. They are destroyed in reverse, so the folder outlives the machine.
  testing_support::TempDir Dir;
  platform::Machine Machine;
  platform::MachineScope Scope;
};

// Memory is in bytes but GranularityKb in kilobytes. Split marks a card that writes through window
// A and reads through window B.
struct ProfileCase {
  const char* Card;
  uint16_t Version;
  uint16_t GranularityKb;
  uint32_t Memory;
  bool Split;
  std::vector<uint16_t> Modes;
};

// The 1 MB card lacks mode 107h, since 1280 x 1024 pixels of one byte need 1310720 bytes and it
// has 1048576. 1024 x 768 needs 786432 and still fits.
const std::vector<ProfileCase>& Profiles() {
  static const std::vector<ProfileCase> profiles = {
      {"vbe2", 0x0200, 64, 4u << 20, false, {0x101, 0x103, 0x105, 0x107, 0xFFFF}},
      {"vbe12", 0x0102, 4, 2u << 20, false, {0x101, 0x103, 0x105, 0x107, 0xFFFF}},
      {"vbe3", 0x0300, 16, 4u << 20, false, {0x101, 0x103, 0x105, 0x107, 0xFFFF}},
      {"split", 0x0200, 64, 4u << 20, true, {0x101, 0x103, 0x105, 0x107, 0xFFFF}},
      {"vbe2-1mb", 0x0200, 64, 1u << 20, false, {0x101, 0x103, 0x105, 0xFFFF}},
  };
  return profiles;
}

TEST(VideoCard, ControllerInformationIsLaidOutAsVbeDefines) {
  for (const ProfileCase& profile : Profiles()) {
    SCOPED_TRACE(profile.Card);
    CardMachine pc(profile.Card);
    uint8_t* block = pc.Buffer();
    // The filler shows which bytes the call wrote. It must go in before the signature, which it
    // would otherwise overwrite.
    std::memset(block, 0xAA, 512);
    std::memcpy(block, "VBE2", 4);  // NOLINT(bugprone-not-null-terminated-result): a signature
    EXPECT_EQ(pc.Vbe(0x4F00).AX, 0x004F);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "VESA");
    EXPECT_EQ(CardMachine::Word(block + 0x04), profile.Version);
    EXPECT_EQ(pc.CString(block + 0x06), "Marziplex SVGA");
    EXPECT_EQ(pc.ModeList(block + 0x0E), profile.Modes);
    // The block counts memory in units of 64 KB, so 4 MB reads as 64.
    EXPECT_EQ(CardMachine::Word(block + 0x12), profile.Memory / 65536);
    if (profile.Version >= 0x0200) {
      EXPECT_EQ(pc.CString(block + 0x16), "Marziplex");  // OemVendorNamePtr
      EXPECT_EQ(block[0x1FF], 0);                        // the 512-byte form was asked for
    } else {
      EXPECT_EQ(block[0x100], 0xAA);  // a VBE 1.2 BIOS writes only 256 bytes
    }
  }
}

TEST(VideoCard, WithoutTheVbe2SignatureOnlyTheShortBlockIsWritten) {
  CardMachine pc("vbe2");
  uint8_t* block = pc.Buffer();
  std::memset(block, 0xAA, 512);
  EXPECT_EQ(pc.Vbe(0x4F00).AX, 0x004F);
  // The last byte of the short form has lost its filler and the byte after it has not, which fixes
  // the length at exactly 256.
  EXPECT_EQ(block[0xFF], 0);
  EXPECT_EQ(block[0x100], 0xAA);
}

TEST(VideoCard, ModeInformationIsLaidOutAsVbeDefines) {
  for (const ProfileCase& profile : Profiles()) {
    SCOPED_TRACE(profile.Card);
    CardMachine pc(profile.Card);
    uint8_t* block = pc.Buffer();
    EXPECT_EQ(pc.Vbe(0x4F01, 0, 0x103).AX, 0x004F);
    EXPECT_EQ(CardMachine::Word(block + 0x00) & 0x1B, 0x1B);  // supported, colour graphics
    // Bit 0 says the window exists, bit 1 that it can be read and bit 2 that it can be written. So
    // 7 is one window for both, while 5 and 3 divide writing and reading between A and B.
    EXPECT_EQ(block[0x02], profile.Split ? 0x05 : 0x07);      // WinAAttributes
    EXPECT_EQ(block[0x03], profile.Split ? 0x03 : 0x00);      // WinBAttributes
    EXPECT_EQ(CardMachine::Word(block + 0x04), profile.GranularityKb);
    EXPECT_EQ(CardMachine::Word(block + 0x06), 64);      // WinSize
    EXPECT_EQ(CardMachine::Word(block + 0x08), 0xA000);  // WinASegment
    // Offset and segment together form the far pointer to the window function, which a later test
    // calls directly.
    EXPECT_EQ(CardMachine::Word(block + 0x0C), platform::VideoCard::WindowFunctionOffset);
    EXPECT_EQ(CardMachine::Word(block + 0x0E), platform::VideoCard::RomSegment);
    EXPECT_EQ(CardMachine::Word(block + 0x10), 800);  // BytesPerScanLine
    EXPECT_EQ(CardMachine::Word(block + 0x12), 800);  // XResolution
    EXPECT_EQ(CardMachine::Word(block + 0x14), 600);  // YResolution
    EXPECT_EQ(block[0x19], 8);                        // BitsPerPixel
    EXPECT_EQ(block[0x1B], 4);                        // packed pixel
  }
}

TEST(VideoCard, ModeTooLargeForTheMemoryIsUnsupportedAndUnknownModesFail) {
  CardMachine pc("vbe2-1mb");
  uint8_t* block = pc.Buffer();
  // The query itself succeeds and still gives the width; the clear lowest bit is what says that
  // the mode cannot be set.
  EXPECT_EQ(pc.Vbe(0x4F01, 0, 0x107).AX, 0x004F);
  EXPECT_EQ(block[0] & 1, 0);
  EXPECT_EQ(CardMachine::Word(block + 0x12), 1280);
  EXPECT_EQ(pc.Vbe(0x4F02, 0x107).AX, 0x014F);
  // The refused call leaves the card in text mode 3, where it was.
  EXPECT_EQ(pc.Machine.VideoMode(), 3);

  // A failed query leaves no stale answer behind.
  EXPECT_EQ(pc.Vbe(0x4F01, 0, 0x101).AX, 0x004F);
  EXPECT_EQ(pc.Vbe(0x4F01, 0, 0x102).AX, 0x014F);
  EXPECT_EQ(block[0] & 1, 0);
}

TEST(VideoCard, SettingAModeClearsMemoryUnlessAskedNotTo) {
  CardMachine pc("vbe2");
  platform::FrameView frame = pc.Machine.Frame();
  EXPECT_FALSE(frame.Graphics);
  EXPECT_EQ(pc.Vbe(0x4F02, 0x101).AX, 0x004F);
  EXPECT_EQ(pc.Vbe(0x4F03).BX, 0x101);
  frame = pc.Machine.Frame();
  EXPECT_TRUE(frame.Graphics);
  EXPECT_EQ(frame.Width, 640);
  EXPECT_EQ(frame.Height, 480);
  EXPECT_EQ(frame.BytesPerLine, 640u);
  EXPECT_EQ(frame.VramSize, 4u << 20);

  pc.Machine.Mem().Write8(pc.Machine.Mem().SegmentToDescriptor(0xA000), 7, 42);
  // The frame was taken before the write, yet it shows the new byte: Vram points at the live video
  // memory and is not a snapshot.
  EXPECT_EQ(frame.Vram[7], 42);
  EXPECT_EQ(pc.Vbe(0x4F02, 0x8103).AX, 0x004F);  // bit 15: keep the memory
  EXPECT_EQ(pc.Machine.Frame().Vram[7], 42);
  EXPECT_EQ(pc.Vbe(0x4F02, 0x101).AX, 0x004F);
  EXPECT_EQ(pc.Machine.Frame().Vram[7], 0);
  // Bit 14 asks for a linear frame buffer.
  EXPECT_EQ(pc.Vbe(0x4F02, 0x4101).AX, 0x014F);  // no linear frame buffer on this card

  Regs regs;
  // Mode 13h is set through the old VGA function, and the VBE query must report it as well.
  regs.AX = 0x0013;
  pc.Machine.Int10(regs);
  EXPECT_EQ(pc.Vbe(0x4F03).BX, 0x13);
  EXPECT_EQ(pc.Machine.Frame().Width, 320);
}

TEST(VideoCard, WindowMovesAreLoggedAndShowTheirBank) {
  CardMachine pc("vbe2");
  // The log is off by default, so it has to be switched on before the first move.
  pc.Machine.Card().KeepWindowLog();
  pc.Vbe(0x4F02, 0x101);
  uint16_t frameSel = pc.Machine.Mem().SegmentToDescriptor(0xA000);
  // BX = 0 moves window A, and DX counts in the card's granularity. With 64 KB steps, position 3
  // puts offset 5 of the window at byte 3 * 65536 + 5.
  EXPECT_EQ(pc.Vbe(0x4F05, 0x0000, 0, 3).AX, 0x004F);
  pc.Machine.Mem().Write8(frameSel, 5, 9);
  EXPECT_EQ(pc.Machine.Frame().Vram[3 * 65536 + 5], 9);
  EXPECT_EQ(pc.Vbe(0x4F05, 0x0100).DX, 3);  // BH = 1: where window A is

  EXPECT_EQ(pc.Vbe(0x4F05, 0x0001, 0, 1).AX, 0x014F);   // no window B on this card
  // Position 64 starts exactly at 4 MB, so 63 is the last valid one.
  EXPECT_EQ(pc.Vbe(0x4F05, 0x0000, 0, 64).AX, 0x014F);  // past the 4 MB
  // One entry remains from four calls: the query and the two refused moves are not logged.
  EXPECT_EQ(pc.Machine.Card().WindowLog(), (std::vector<WindowMove>{{0, 3, WindowRoute::Int10}}));
  pc.Machine.Card().ClearWindowLog();
  EXPECT_TRUE(pc.Machine.Card().WindowLog().empty());
}

TEST(VideoCard, SplitCardWritesThroughWindowAAndReadsThroughWindowB) {
  CardMachine pc("split");
  pc.Vbe(0x4F02, 0x101);
  uint16_t frameSel = pc.Machine.Mem().SegmentToDescriptor(0xA000);
  pc.Vbe(0x4F05, 0x0000, 0, 1);
  pc.Vbe(0x4F05, 0x0001, 0, 2);
  pc.Machine.Mem().Write8(frameSel, 10, 11);
  const uint8_t* vram = pc.Machine.Frame().Vram;
  EXPECT_EQ(vram[1 * 65536 + 10], 11);
  // Setting the mode cleared bank 2, so 0 shows that the read did not come from bank 1, where the
  // 11 went.
  EXPECT_EQ(pc.Machine.Mem().Read8(frameSel, 10), 0);  // window B shows bank 2
  pc.Vbe(0x4F05, 0x0001, 0, 1);
  EXPECT_EQ(pc.Machine.Mem().Read8(frameSel, 10), 11);
}

TEST(VideoCard, WindowMovesAreNotKeptUnlessATestAsks) {
  // A long session moves the windows without end; the log must not grow with it.
  CardMachine pc("vbe2");
  pc.Vbe(0x4F02, 0x101);
  for (uint16_t i = 0; i < 10000; ++i) pc.Vbe(0x4F05, 0x0000, 0, uint16_t(i % 64));
  // The remainder keeps every move within the 64 valid positions; the last is 9999 % 64 = 15.
  EXPECT_EQ(pc.Machine.Card().WindowPosition(0), 9999 % 64);
  EXPECT_TRUE(pc.Machine.Card().WindowLog().empty());
  // A capacity of zero shows that nothing was ever stored, which an empty log alone would not, as
  // clearing keeps the capacity.
  EXPECT_EQ(pc.Machine.Card().WindowLog().capacity(), 0u);
}

TEST(VideoCard, BiosWindowFunctionIsReachedByAFarCallThroughACodeAlias) {
  CardMachine pc("vbe12");
  pc.Machine.Card().KeepWindowLog();
  pc.Vbe(0x4F02, 0x101);
  platform::Memory& memory = pc.Machine.Mem();
  uint16_t data = memory.AllocSelector(0);
  memory.SetSelectorBase(data, uint32_t(platform::VideoCard::RomSegment) * 16);
  memory.SetSelectorLimit(data, 0xFFFF);
  // The base and limit are set on a data selector, which cannot be called, so a code selector for
  // the same memory is made from it.
  uint16_t code = memory.AllocDStoCSAlias(data);
  Regs regs;
  regs.AX = 0x1234;
  regs.BX = 0x0000;
  regs.DX = 32;
  pc.Machine.CallFar(code, platform::VideoCard::WindowFunctionOffset, regs);
  // The far call leaves AX as it was and so gives no status, unlike the same move through the
  // interrupt.
  EXPECT_EQ(regs.AX, 0x1234);
  EXPECT_EQ(pc.Machine.Card().WindowPosition(0), 32);
  EXPECT_EQ(pc.Machine.Card().WindowLog(),
            (std::vector<WindowMove>{{0, 32, WindowRoute::FarCall}}));

  EXPECT_THROW(pc.Machine.CallFar(data, platform::VideoCard::WindowFunctionOffset, regs),
               platform::Fault);  // a data selector cannot be called
  EXPECT_THROW(pc.Machine.CallFar(code, platform::VideoCard::WindowFunctionOffset + 1, regs),
               platform::Fault);  // no code there
  EXPECT_THROW(pc.Machine.CallFar(0x1234, 0, regs), platform::Fault);
}

TEST(VideoCard, DacTakesRedGreenBlueAndAdvancesAfterBlue) {
  CardMachine pc("vbe2");
  const uint8_t* dac = pc.Machine.Frame().Dac;
  pc.Machine.Out(0x3C8, 254);
  // Nine values make three colours, starting at entry 254: after 255 the index wraps to 0. The DAC
  // keeps six bits, so 70 is stored as 6.
  for (uint8_t value : {1, 2, 3, 70, 5, 6, 7, 8, 9}) pc.Machine.Out(0x3C9, value);
  EXPECT_EQ(std::vector<uint8_t>(dac + 254 * 3, dac + 256 * 3),
            (std::vector<uint8_t>{1, 2, 3, 70 & 0x3F, 5, 6}));
  EXPECT_EQ(std::vector<uint8_t>(dac, dac + 3), (std::vector<uint8_t>{7, 8, 9}));  // wrapped
}

TEST(VideoCard, FrameSerialChangesWithVideoMemoryAndDacOnly) {
  CardMachine pc("vbe2");
  pc.Vbe(0x4F02, 0x101);
  uint16_t frameSel = pc.Machine.Mem().SegmentToDescriptor(0xA000);
  // Reading must leave the serial alone, while one written pixel or one colour component must
  // change it. Only inequality is tested, not how far it moves.
  uint64_t serial = pc.Machine.Frame().Serial;
  pc.Machine.Mem().Read8(frameSel, 0);
  EXPECT_EQ(pc.Machine.Frame().Serial, serial);
  pc.Machine.Mem().Write8(frameSel, 0, 1);
  EXPECT_NE(pc.Machine.Frame().Serial, serial);
  serial = pc.Machine.Frame().Serial;
  pc.Machine.Out(0x3C8, 0);
  pc.Machine.Out(0x3C9, 1);
  EXPECT_NE(pc.Machine.Frame().Serial, serial);
}

TEST(VideoCard, UnknownCardIsRefused) {
  platform::MachineConfig config;
  config.Card = "cga";
  // The card name is checked while the machine is being built, so no object exists after the
  // throw.
  EXPECT_THROW(platform::Machine machine(config), std::invalid_argument);
}

}  // namespace
