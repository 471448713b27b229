#include "host/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <optional>
#include <string>

#include "host/frame_image.h"
#include "host/key_codes.h"
#include "host/text_screen.h"

// The page's side (web/reader.js): the key queue, the wait, the canvas and the text panel.
// Each function is a hook the page installs on the module object.

// The next key event the page has queued: the key's USB HID usage, plus 256 when it went down;
// -1 when there is none.
EM_JS(int, web_take_key_event, (), { return Module.marziplex.takeKeyEvent(); });
// Waits until a key arrives or `millis` pass (negative: until a key arrives).
EM_ASYNC_JS(void, web_wait_for_input, (double millis),
            { await Module.marziplex.waitForInput(millis); });
EM_JS(void, web_present, (const void* rgba, int width, int height),
      { Module.marziplex.present(rgba, width, height); });
// The text screen's characters (columns x rows cells of character and attribute), so that the
// page can offer them as text too; null when the screen is in graphics.
EM_JS(void, web_text_screen, (const uint8_t* cells, int columns, int rows),
      { Module.marziplex.textScreen(cells, columns, rows); });

// Whether the page is replaying a deep link's keys: the program's timed waits (a menu growing
// open, a retrace) then pass at once, so that the linked article shows without the frames on
// the way to it.
EM_JS(int, web_hurrying, (), { return Module.marziplex.hurrying() ? 1 : 0; });

// What the screen says (platform/screen_text.h), for the page's text layer: the screen's kind
// as a digit, then one item a line, each its role as a digit and its text in code page 437.
EM_JS(void, web_screen_text, (const char* text, int length),
      { Module.marziplex.screenWords(text, length); });

namespace host {
namespace {

// How often a safe point that must not wait takes the keys the page has queued.
constexpr double PollIntervalMillis = 1;

// The DAC's palette as the canvas's bytes: red, green, blue, alpha in memory order, which on
// WebAssembly (little-endian) is the word 0xAABBGGRR.
std::array<uint32_t, 256> CanvasPalette(const platform::FrameView& frame) {
  std::array<uint8_t, 768> rgb = FramePalette(frame);
  std::array<uint32_t, 256> palette{};
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i] = 0xFF000000u | uint32_t(rgb[3 * i + 2]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 |
                 uint32_t(rgb[3 * i]);
  }
  return palette;
}

}  // namespace

WebHost::WebHost(platform::Machine& machine) : machine_(machine), start_(emscripten_get_now()) {}

uint64_t WebHost::NowMicros() {
  return uint64_t((emscripten_get_now() - start_) * 1000.0) + skippedMicros_;
}

void WebHost::TakeKeys() {
  lastPoll_ = emscripten_get_now();
  for (int event = web_take_key_event(); event >= 0; event = web_take_key_event()) {
    std::optional<KeyCode> key = KeyForUsage(event & 0xFF);
    if (!key) continue;
    // A held key repeats as the keyboard's typematic does: its make code again.
    for (uint8_t byte : (event & 0x100) != 0 ? MakeBytes(*key) : BreakBytes(*key)) {
      machine_.KeyboardInput(byte);
    }
  }
}

void WebHost::Idle(uint64_t deadlineMicros) {
  // A wait with a deadline, while a deep link's keys are replayed, is skipped: the clock jumps
  // to the deadline, as the headless host's does, and the frame is not shown.
  hurrying_ = deadlineMicros != platform::NoDeadline && web_hurrying() != 0;
  if (!hurrying_) {
    // The program waits, so it has drawn all it means to for now: show it before yielding.
    Refresh(machine_.Frame());
    ShowScreenText();
  }
  TakeKeys();
  uint64_t now = NowMicros();
  // The clock jumps before the keys are looked at, as the headless host's does: the keys wait
  // in the machine meanwhile, and a growing menu must not spin on the real clock.
  if (hurrying_ && deadlineMicros > now) skippedMicros_ += deadlineMicros - now;
  if (machine_.KeyboardInputPending()) return;
  if (deadlineMicros == platform::NoDeadline) {
    web_wait_for_input(-1);  // nothing can change on the screen until a key comes
  } else if (deadlineMicros > now && !hurrying_) {
    web_wait_for_input(double(deadlineMicros - now) / 1000.0);
  }
  TakeKeys();
}

void WebHost::Poll() {
  if (emscripten_get_now() - lastPoll_ >= PollIntervalMillis) TakeKeys();
}

void WebHost::Refresh(const platform::FrameView& frame) {
  if (hurrying_) return;  // the frames on a deep link's way are not shown
  // The text screen shows once the program has written on it or set a mode: until then the
  // page's own loading message stands.
  if (!frame.Graphics && !textScreenDue_ && TextScreenBlank(frame)) return;
  textScreenDue_ = true;
  const platform::FrameView& shown = ShownFrame(frame, textPicture_);
  if (shown.Serial == presentedSerial_ && !presentDue_) return;
  Present(shown);
  web_text_screen(frame.Graphics ? nullptr : frame.TextCells, frame.TextColumns, frame.TextRows);
}

// Only a screen that says something new is sent: the page rebuilds its text from each.
void WebHost::ShowScreenText() {
  const platform::ScreenText& text = machine_.Text();
  if (text.Serial() == describedSerial_) return;
  describedSerial_ = text.Serial();
  std::string encoded(1, char('0' + int(text.Kind())));
  for (const platform::TextItem& item : text.Items()) {
    encoded += char('0' + int(item.Role));
    encoded += item.Text;
    encoded += '\n';
  }
  web_screen_text(encoded.data(), int(encoded.size()));
}

void WebHost::ShowLastFrame() {
  presentDue_ = true;
  Refresh(machine_.Frame());
}

void WebHost::Present(const platform::FrameView& frame) {
  if (frame.Width == 0 || frame.Height == 0) return;
  rgba_.resize(size_t(frame.Width) * frame.Height);
  DrawScaledArgb(frame, CanvasPalette(frame), 1, reinterpret_cast<uint8_t*>(rgba_.data()),
                 size_t(frame.Width) * 4);
  web_present(rgba_.data(), frame.Width, frame.Height);
  presentedSerial_ = frame.Serial;
  presentDue_ = false;
}

void WebHost::VideoModeChanged(const platform::FrameView& frame) {
  textScreenDue_ = true;
  presentDue_ = true;
  Refresh(frame);
}

}  // namespace host
