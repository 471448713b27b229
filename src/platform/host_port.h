#pragma once
// What the emulated PC needs from the real machine it runs on. The SDL2 window and the headless
// driver implement it; the machine calls it only from the program's own flow (at safe points),
// never from another thread.
#include <cstddef>
#include <cstdint>

namespace platform {

// The host's request that the program end in order (the window's close button, the end of a
// headless key script). Thrown from Idle or Poll, caught in main, which then runs the reader's
// orderly shutdown and exits 0.
struct QuitRequest {};

// The deadline of a wait that only input can end.
inline constexpr uint64_t NoDeadline = UINT64_MAX;

// What the display shows at a refresh.
struct FrameView {
  bool Graphics = false;          // false: a text mode, shown from the Text fields below
  uint16_t Mode = 3;              // the video mode number (VBE number for VESA modes)
  uint16_t Width = 0;             // visible pixels per row
  uint16_t Height = 0;            // visible rows
  uint32_t BytesPerLine = 0;      // distance between rows in Vram
  const uint8_t* Vram = nullptr;  // the frame buffer, from its start
  size_t VramSize = 0;
  const uint8_t* Dac = nullptr;  // 256 entries of red, green, blue, each 0..63
  uint64_t Serial = 0;           // changes whenever Vram or Dac changed since the last frame

  // The text screen: the colour text page of mode 3 (B800h:0000h), where the program writes
  // its first-start prompt, its fatal messages ("Errorcode: N" and the message) and the
  // runtime's I/O error reports. Set in every frame; a host shows it while Graphics is false,
  // as a PC's monitor would, and may ignore it otherwise.
  //   TextCells: TextColumns x TextRows cells, row after row from the top left, two bytes
  //   each: the character (code page 437, 0 and 32 blank), then its attribute: bits 0-3 the
  //   foreground colour, bits 4-6 the background colour, bit 7 blink (shown steady). The
  //   colours are the 16 of the VGA text palette (0 black, 1 blue, 2 green, 3 cyan, 4 red,
  //   5 magenta, 6 brown, 7 light grey, 8 to 15 their bright forms); 07h is light grey on
  //   black, the attribute of every blank after a mode set.
  //   CursorRow, CursorColumn: the BIOS cursor of page 0, where the next character goes.
  // Serial does not follow the text page: compare the cells with those drawn last. The pointer
  // stays valid for the machine's life; the cells change only while the program runs.
  const uint8_t* TextCells = nullptr;
  uint8_t TextColumns = 80;
  uint8_t TextRows = 25;
  uint8_t CursorRow = 0;
  uint8_t CursorColumn = 0;
};

class HostPort {
 public:
  virtual ~HostPort() = default;

  // Monotonic time in microseconds: real time under the window, virtual time headless.
  virtual uint64_t NowMicros() = 0;
  // The program has nothing to do until deadlineMicros (the next display refresh): wait until
  // then or until input arrives, and hand input to the machine. Headless, virtual time jumps.
  // NoDeadline: nothing the program shows can change until input comes, so wait for input
  // (or the close button) with no timer at all.
  virtual void Idle(uint64_t deadlineMicros) = 0;
  // A safe point that must not wait: take pending input, if any.
  virtual void Poll() = 0;
  // The display refreshed (the start of a vertical retrace): show the frame if it changed.
  virtual void Refresh(const FrameView& frame) = 0;
  // A video mode was set. The window follows the frame's size; a text mode shows the text
  // screen (Text fields of the frame).
  virtual void VideoModeChanged(const FrameView& frame) = 0;
};

}  // namespace platform
