#pragma once
// The text screen as a picture: the cells of the colour text page drawn with the text font in
// the sixteen colours of a VGA's text mode, with the cursor as an underline. The picture is a
// graphics frame of its own (640 x 400 palette indices 0 to 15 and a DAC holding the text
// colours), so that a window, a page or a headless shot shows it like any other frame.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host_port.h"

namespace host {

class TextScreenPicture {
 public:
  TextScreenPicture();
  // The picture of textFrame's text screen. Its Serial changes only when the cells or the
  // cursor differ from the last call's. The view stays valid until the next call.
  const platform::FrameView& Draw(const platform::FrameView& textFrame);

 private:
  void DrawCell(int column, int row, uint8_t character, uint8_t attribute);
  void DrawCursor(int column, int row, uint8_t attribute);

  std::vector<uint8_t> pixels_;
  std::array<uint8_t, 768> dac_{};
  std::vector<uint8_t> drawnCells_;
  int drawnCursor_ = -1;
  platform::FrameView picture_;
};

// Every cell of the frame's text screen is a blank (0 or 32) on black.
bool TextScreenBlank(const platform::FrameView& frame);

// A frame to show: a graphics frame as it is, a text frame through the picture.
const platform::FrameView& ShownFrame(const platform::FrameView& frame, TextScreenPicture& picture);

}  // namespace host
