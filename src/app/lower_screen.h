#pragma once
// The lower part of the screen, saved while a screen of its own covers it (the article viewer,
// the credits) and put back when that screen closes.
#include <cstdint>

namespace app {

class SavedLowerScreen {
 public:
  // Packs the screen's rows from top to the bottom into a block of their own; ends the program
  // with code 5 when there is no memory for it.
  explicit SavedLowerScreen(uint16_t top);
  // Only gives the block back: nothing is drawn while an error unwinds the screen that saved it.
  ~SavedLowerScreen();
  SavedLowerScreen(const SavedLowerScreen&) = delete;
  SavedLowerScreen& operator=(const SavedLowerScreen&) = delete;

  uint16_t Top() const { return top_; }
  // Puts the saved rows back where they were.
  void Restore() const;

 private:
  uint16_t top_;
  uint16_t block_ = 0;
};

}  // namespace app
