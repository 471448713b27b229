#pragma once
// VesaScreen: the Bitmap that is the visible screen, a 256-colour SVGA frame buffer reached
// through a banked 64 KB window at A000h. Pixel (x, y) is frame-buffer byte
// L = RowStart[y] + x: bank L >> 16 shown in a window, at window offset L & FFFFh. The drawing
// operations move a window only when they need another bank than the one it shows (WriteBank,
// ReadBank), and spot a new bank from the carry of the 16-bit offset as they walk down rows.
// Writes always go through window A; reads through ReadWindow (B on cards whose window A
// cannot be read).
#include <algorithm>
#include <cstdint>

#include "gfx/bitmap.h"
#include "platform/registers.h"

namespace gfx {

// A far data pointer: offset and selector (nil when both are 0).
struct FarPointer {
  uint16_t Offset = 0;
  uint16_t Sel = 0;
  bool IsNil() const { return Offset == 0 && Sel == 0; }
};

// A window routine: called far with BH = 0, BL = window (0 = A, 1 = B) and DX = position in
// units of the window granularity, the registers of VBE function 05h.
using WindowRoutine = void (*)(platform::Regs& regs);
// Mode 13h: its frame buffer lies wholly in the window, so there is nothing to move.
void NullWindowFunc(platform::Regs& regs);
// VBE function 05h through INT 10h; returns with AX as it found it.
void IntWindowFunc(platform::Regs& regs);

// The far code pointer WindowFunc: one of the two routines above, or (when Own is nullptr)
// the BIOS's window function at Sel:Offset, Sel being the code alias WindowAlias.
struct WindowFuncPointer {
  WindowRoutine Own = NullWindowFunc;
  uint16_t Offset = 0;
  uint16_t Sel = 0;
};

inline constexpr int BankCount = 480;
inline constexpr uint16_t NoBank = 0xFFFF;
inline constexpr uint32_t VbeInfoSize = 512;
inline constexpr uint32_t ModeInfoSize = 514;

// Byte offsets of the VBE fields the screen reads.
namespace vbe {
inline constexpr uint16_t VbeVersionMajor = 0x05;  // controller information
inline constexpr uint16_t OemStringPtr = 0x06;
inline constexpr uint16_t VideoModePtr = 0x0E;
inline constexpr uint16_t ModeAttributes = 0x00;  // mode information
inline constexpr uint16_t WinAAttributes = 0x02;
inline constexpr uint16_t WinBAttributes = 0x03;
inline constexpr uint16_t WinGranularity = 0x04;
inline constexpr uint16_t WinFuncPtr = 0x0C;
inline constexpr uint16_t BytesPerScanLine = 0x10;
inline constexpr uint16_t XResolution = 0x12;
inline constexpr uint16_t YResolution = 0x14;
}  // namespace vbe

class VesaScreen : public Bitmap {
 public:
  static constexpr uint32_t WindowSize = 0x10000;

  FarPointer VbeInfo;   // 512-byte conventional buffer for the controller information
  FarPointer ModeInfo;  // 514-byte conventional buffer for the mode information
  WindowFuncPointer WindowFunc;
  uint8_t Palette[256][3] = {};        // red, green, blue of each entry, 0..63
  uint16_t BankTable[BankCount] = {};  // entry n: the window position that shows bank n
  uint16_t WriteBank = NoBank;         // the bank window A shows; FFFFh: none yet
  uint16_t ReadBank = NoBank;          // the bank the read window shows
  uint16_t ReadWindow = 0;             // 0: reads through window A, 1: through window B
  uint16_t WindowSel = 0;              // data selector based at the BIOS window function's segment
  uint16_t WindowAlias = 0;            // code alias of WindowSel; 0 = none
  bool ModeSet = false;                // Done restores SavedMode once a mode was set

  VesaScreen();            // Init
  ~VesaScreen() override;  // Done
  VesaScreen(const VesaScreen&) = delete;
  VesaScreen& operator=(const VesaScreen&) = delete;

  uint16_t Detect();  // VBE status, 004Fh = success
  uint16_t GetModeInfo(uint16_t mode);
  // Mode 13h, or a VBE mode 100h..11Fh that the card supports with rows BytesPerScanLine =
  // XResolution apart, a height RowStart can hold and a granularity that divides 64 KB.
  bool ModeAvailable(uint16_t mode);
  void SetMode(uint16_t mode);
  void SetPalette();
  void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
  void WaitRetrace();

  // The banked replacements of the Bitmap operations.
  void PutPixel(uint16_t x, uint16_t y, uint8_t color) override;
  uint8_t GetPixel(uint16_t x, uint16_t y) override;
  // The read window's bytes are reached once per bank the row lies in; the window moves as
  // GetPixel of each pixel in turn would move it.
  void GetRow(uint16_t x, uint16_t y, uint32_t count, uint8_t* pixels) override;
  void RecolorRow(uint16_t x, uint16_t y, uint32_t count, const uint8_t* recolor) override;
  void Clear(uint8_t color) override;
  void Bar(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) override;
  void PutImage(uint16_t x, uint16_t y, sys::HugePtr source) override;
  void GetImage(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, sys::HugePtr dest) override;
  // Draws only what falls on the screen, and stops where the source block ends.
  void PutPacked(uint16_t x, uint16_t y, sys::HugePtr source) override;
  void Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t color) override;
  void ClipLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color) override;
  void CopyRect(uint16_t destX, uint16_t destY, const Bitmap& source, uint16_t x1, uint16_t y1,
                uint16_t x2, uint16_t y2) override;
  // The screen's own operations, after those of Bitmap.
  virtual void HLine(uint16_t x1, uint16_t x2, uint16_t y, uint8_t color);
  virtual void VLine(uint16_t x, uint16_t y1, uint16_t y2, uint8_t color);

 protected:
  // Copies the low 16 bits of count bytes from source to the screen at (x, y).
  void PutRow(sys::HugePtr source, uint16_t x, uint16_t y, uint32_t count);

 private:
  friend class BankCursor;
  void PlotOnScreen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color);
  void LevelLine(uint32_t position, uint32_t count, int32_t step, uint8_t color);
  uint32_t LinearOffset(uint32_t x, uint32_t y) const;
  // How many of count pixels from (x, y) on lie on the screen's row.
  uint32_t ShownOfRow(uint16_t x, uint16_t y, uint32_t count) const {
    return y > MaxY || x > MaxX ? 0 : std::min<uint32_t>(count, uint32_t(MaxX) - x + 1);
  }
  uint16_t BankPosition(uint32_t bank) const;
  void CallWindowFunc(uint8_t window, uint16_t position);
  void SelectWriteBank(uint16_t bank);
  void SelectReadBank(uint16_t bank);
  void AdvanceWriteBank();
  void AdvanceReadBank();
  void ShareWriteBank();
  void ShareReadBank();
  uint8_t* Window(uint16_t offset, uint32_t count, platform::Access access);
  void RewriteRealModePointer(uint16_t field);
  uint16_t RealModeSegment(FarPointer buffer);
  uint16_t ModeInfoWord(uint16_t field);
  uint8_t ModeInfoByte(uint16_t field);
};

// Frame-buffer offset of row y of a bitmap; rows past RowStart's capacity continue its step.
uint32_t FrameRowOffset(const Bitmap& bitmap, uint32_t y);

}  // namespace gfx
