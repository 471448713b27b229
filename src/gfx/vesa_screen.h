#pragma once
// VesaScreen: the Bitmap that is the visible screen, a 256-colour SVGA frame buffer reached
// through a banked 64 KB window at A000h.
#include <cstdint>

#include "gfx/bitmap.h"

namespace gfx {

class VesaScreen : public Bitmap {
 public:
  VesaScreen();            // Init
  ~VesaScreen() override;  // Done

  uint16_t Detect();
  uint16_t GetModeInfo(uint16_t mode);
  bool ModeAvailable(uint16_t mode);
  void SetMode(uint16_t mode);
  void SetPalette();
  void SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
  void WaitRetrace();

  uint8_t Palette[256][3] = {};
  // (further fields and the banked operations: see the implementation)
};

}  // namespace gfx
