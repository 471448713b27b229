/*
 * Holds a packed copy of the screen from a given row down, for the lifetime of the object; Restore
 * keeps the block, so it can be called repeatedly.
 */
#include "app/lower_screen.h"

#include "app/magazine.h"
#include "sys/huge_memory.h"

namespace app {

SavedLowerScreen::SavedLowerScreen(uint16_t top) : top_(top) {
  sys::HugeAlloc(block_, int32_t(Screen->PackedSize(0, top_, Screen->MaxX, Screen->MaxY)));
  if (block_ == 0) Magazine::Fatal(5, "Unable to allocate memory for blit buffer.");
  Screen->PackImage(0, top_, Screen->MaxX, Screen->MaxY, block_);
}

SavedLowerScreen::~SavedLowerScreen() { sys::HugeFree(block_); }

void SavedLowerScreen::Restore() const { Screen->PutPacked(0, top_, sys::HugePtr{0, block_}); }

}  // namespace app
