#pragma once
// How the host's values print when a comparison fails (see printers.h): key codes, key script
// steps, rectangles of the frame and where a frame is placed in a window or a page.
#include <ostream>

#include "host/frame_image.h"
#include "host/key_codes.h"
#include "host/key_script.h"
#include "host/scaling.h"
#include "support/printers.h"

namespace host {

// "key {E0 0x48}": the make code, with the prefix of a grey key.
inline void PrintTo(KeyCode key, std::ostream* os) {
  *os << "key {" << (key.Extended ? "E0 " : "") << testing_support::HexByte(key.Make) << "}";
}

inline void PrintTo(const ScriptStep& step, std::ostream* os) {
  switch (step.Action) {
    case ScriptStep::Press:
      *os << "press ";
      break;
    case ScriptStep::Hold:
      *os << "hold ";
      break;
    case ScriptStep::Release:
      *os << "release ";
      break;
    case ScriptStep::Shot:
      *os << "shot " << step.ShotFile;
      return;
    case ScriptStep::Wait:
      *os << "wait " << step.WaitMillis << " ms";
      return;
  }
  PrintTo(step.Key, os);
}

// "{3, 2} 7 x 4": the top left corner, then the size.
inline void PrintTo(const FrameRect& rect, std::ostream* os) {
  *os << "{" << rect.X << ", " << rect.Y << "} " << rect.Width << " x " << rect.Height;
}

inline void PrintTo(const Placement& place, std::ostream* os) {
  *os << "{" << place.X << ", " << place.Y << "} " << place.Width << " x " << place.Height;
}

// "{0, 60} 1280 x 960, scale 2, whole pixels"
inline void PrintTo(const Fit& fit, std::ostream* os) {
  PrintTo(fit.Place, os);
  *os << ", scale " << fit.Scale << (fit.Resampled ? ", resampled" : ", whole pixels");
}

}  // namespace host
