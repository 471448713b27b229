#pragma once
// BankCursor: how the screen's fills and copies walk the banked frame buffer. It holds a 16-bit
// offset into one window (the write window A, or the read window) and moves that window on to
// the next bank in exactly one place: when a span reaches the end of the window, when a skip
// carries past it, or when the step to the next row carries. Within one row the window moves on
// at most once, so a row that crossed the end of the window does not move it again on its step.
// The window's bytes are reached through the checked memory path once per bank the cursor
// shows, not once per span: a span never leaves the 64 KB that check covered.
#include <cstdint>

namespace gfx {

class VesaScreen;

class BankCursor {
 public:
  enum class Window : uint8_t { Write, Read };

  // Starts at frame-buffer offset linear, bringing its bank into the window.
  BankCursor(VesaScreen& screen, Window window, uint32_t linear);
  // Leaves the screen's two bank caches true (they name one window when reads go through A).
  ~BankCursor();
  BankCursor(const BankCursor&) = delete;
  BankCursor& operator=(const BankCursor&) = delete;

  void Fill(uint32_t count, uint8_t color);
  // Copies the first shown of count source bytes; the rest of the count is passed over.
  void Put(const uint8_t* source, uint32_t count, uint32_t shown);
  void Put(const uint8_t* source, uint32_t count) { Put(source, count, count); }
  void Get(uint8_t* dest, uint32_t count);
  void Skip(uint32_t count);
  // To the start of the next row, Width bytes after the start of this one.
  void NextRow();

 private:
  template <typename OnPiece>
  void Span(uint32_t count, uint32_t shown, OnPiece&& onPiece);
  void MoveOn();
  uint8_t* Bytes(uint16_t offset, uint32_t count);

  VesaScreen& screen_;
  // Where the window's 64 KB for the bank it shows start; nullptr: not reached in this bank yet.
  uint8_t* windowBytes_ = nullptr;
  Window window_;
  uint16_t rowStart_;
  uint16_t offset_;
  bool movedOn_ = false;  // this row has moved the window to the next bank
};

}  // namespace gfx
