// The window host's part in watching a manifest: a reader run again on a repacked issue in the
// same window, brought back to the screen it showed by the keys typed into the last one.
#include <SDL.h>

#include <cstdio>
#include <utility>

#include "host/sdl_session.h"
#include "host/text_screen.h"

namespace host {
namespace {

// The most a reopening may jump ahead: far more than its fades and the screens on the way
// take, and a bound where the last screen never waits for a key (the wave).
constexpr uint64_t SkipBudgetMicros = 2000000;

}  // namespace

void SdlHost::Session::Reattach(platform::Machine& machine, std::vector<TypedKey> replay) {
  machine_ = &machine;
  replay_ = std::move(replay);
  replayed_ = 0;
  reportReopened_ = true;
  fastForward_ = reopening_;
  skipBudgetEnd_ = skippedMicros_ + SkipBudgetMicros;
  quitRequested_ = false;
  reloadRequested_ = false;
  closedAtEnd_ = false;
  showingEndingText_ = false;
  presentedSerial_ = 0;
  presentDue_ = true;
  shownFrame_.Forget();
}

// SDL_PushEvent may be called from any thread; the event wait wakes for it, so the host
// sleeps until a file changes instead of looking for changes.
void SdlHost::Session::WakeForReload() const {
  SDL_Event event{};
  event.type = reloadEvent_;
  if (SDL_PushEvent(&event) < 0) {
    std::fprintf(stderr, "marziplex: watch: %s\n", SDL_GetError());
  }
}

void SdlHost::Session::RequestReload() {
  SDL_FlushEvent(reloadEvent_);  // a save often comes as several events: one reload for all
  TraceChangeSeen();
  reloadRequested_ = true;
  reopening_ = true;
  if (quitRequested_) return;
  quitRequested_ = true;
  throw platform::QuitRequest{};
}

// A reopened reader passes what it shows on the way (the title's fade, the screens the replayed
// keys lead through) on a clock that jumps to each deadline, as the headless host's does, and
// unseen: the author sees the screen again at once. The real clock comes back once the replay
// is over and the program waits for a key, or once the budget is spent.
bool SdlHost::Session::FastForward(uint64_t deadlineMicros) {
  if (!fastForward_) return false;
  bool replaying = replayed_ < replay_.size();
  bool settled = !replaying && deadlineMicros == platform::NoDeadline;
  if (settled || skippedMicros_ >= skipBudgetEnd_) {
    fastForward_ = false;
    return false;
  }
  uint64_t now = NowMicros();
  if (deadlineMicros != platform::NoDeadline && deadlineMicros > now) {
    skippedMicros_ += deadlineMicros - now;
  }
  (void)ReplayNextKey();
  return true;
}

// One recorded key event for the program, when it has taken the last: true while replaying,
// so that the screens passed on the way are not drawn.
bool SdlHost::Session::ReplayNextKey() {
  if (replayed_ == replay_.size()) return false;
  if (machine_->KeyboardInputPending()) return true;
  const TypedKey& key = replay_[replayed_++];
  for (uint8_t byte : key.Down ? MakeBytes(key.Code) : BreakBytes(key.Code)) {
    machine_->KeyboardInput(byte);
  }
  return true;
}

// Between a reload and the reopened reader's graphics mode the window keeps the last picture
// instead of flashing the blank text screen the shutdown and the start pass through.
bool SdlHost::Session::HidesBlankText(const platform::FrameView& frame) const {
  return reopening_ && !frame.Graphics && TextScreenBlank(frame);
}

void SdlHost::Session::NoteVideoMode(const platform::FrameView& frame) {
  if (!frame.Graphics) return;
  if (!reloadRequested_) reopening_ = false;
  if (sawGraphics_) return;
  sawGraphics_ = true;
  keysBeforeGraphics_ = typed_.size();
}

}  // namespace host
