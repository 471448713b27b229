#pragma once
// The SDL window's session, shared by the files that make up the window host: sdl_host.cpp
// opens the window and turns its events into the program's input, sdl_present.cpp draws
// frames into it, sdl_watch.cpp replays keys into a reopened reader. Only those files include
// this.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/frame_changes.h"
#include "host/resample.h"
#include "host/scaling.h"
#include "host/sdl_host.h"
#include "host/text_screen.h"

namespace host {

using Clock = std::chrono::steady_clock;

// Each SDL object is freed by SDL's own function for it when its owner lets it go.
struct SdlFree {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
template <typename T>
using SdlOwned = std::unique_ptr<T, SdlFree>;

// Where a window goes: the desktop's usable area and the window's size inside it.
struct WindowBox {
  SDL_Rect Area{0, 0, 0, 0};
  int Width = 0, Height = 0;
};

class SdlHost::Session {
 public:
  Session(platform::Machine& machine, const WindowOptions& options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  uint64_t NowMicros() const {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_)
                        .count()) +
           skippedMicros_;
  }
  void Idle(uint64_t deadlineMicros);
  void Poll();
  void Refresh(const platform::FrameView& frame);
  void VideoModeChanged(const platform::FrameView& frame);
  std::string PresentationPath() const;
  bool Failed() const { return failed_; }
  bool QuitRequested() const { return quitRequested_; }
  void ShowEndingTextScreen();
  void Reattach(platform::Machine& machine, std::vector<TypedKey> replay);
  const std::vector<TypedKey>& TypedKeys() const { return typed_; }
  size_t KeysBeforeGraphics() const { return keysBeforeGraphics_; }
  void WakeForReload() const;
  bool ReloadRequested() const { return reloadRequested_; }
  bool ClosedAtEnd() const { return closedAtEnd_; }

 private:
  bool FastForward(uint64_t deadlineMicros);
  bool ReplayNextKey();
  void RequestReload();
  bool HidesBlankText(const platform::FrameView& frame) const;
  void NoteVideoMode(const platform::FrameView& frame);
  void TraceReopened();
  void TraceChangeSeen();
  void ChoosePresentationPath();
  void OpenWindow(const platform::FrameView& frame);
  void CloseWindow();
  SDL_Rect UsableArea() const;
  WindowBox WindowBoxFor(const platform::FrameView& frame) const;
  void PlaceWindow(const WindowBox& box);
  void Present(const platform::FrameView& frame);
  // Draw the part `changed` of frame, or all of it where the window lost what it showed;
  // false when nothing could be drawn.
  bool PresentOnSurface(const platform::FrameView& frame, FrameRect changed);
  bool PresentWithRenderer(const platform::FrameView& frame, FrameRect changed);
  Fit FitIn(const platform::FrameView& frame, int width, int height) const;
  void UpdateFramePicture(const platform::FrameView& frame,
                          const std::array<uint32_t, 256>& palette, FrameRect changed);
  static uint8_t* SurfacePixel(SDL_Surface* surface, int x, int y);
  bool DrawConvertedOnSurface(SDL_Surface* surface, const Fit& fit);
  bool ReadyTextures(const platform::FrameView& frame, const Fit& fit, FrameRect& changed);
  SDL_Texture* EnlargedOnGpu();
  // A call SDL refused: reported on stderr with SDL's reason the first time that call fails
  // (a failing driver would fail it on every frame), saying what the window does instead.
  bool SdlOk(int result, const char* call, const char* instead);
  void ReportSdlFailure(const char* call, const char* instead);
  void HandleEvent(const SDL_Event& event);
  void HandleWindowEvent(const SDL_WindowEvent& event);
  void HandleKey(const SDL_KeyboardEvent& key);
  void HandlePendingEvents();
  void RequestQuit();
  void ToggleFullscreen();
  void TakeShot();
  // Print Screen or Ctrl+Shift+S pressed.
  static bool IsShot(const SDL_KeyboardEvent& key);
  static bool IsModifier(int scancode);
  void ShowTitle(const std::string& title);
  void TracePresent();
  void TraceKeyTaken();
  void TraceKeyShown();
  bool WaitForDismissal();

  platform::Machine* machine_;
  WindowOptions options_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastPump_ = Clock::now();
  bool useRenderer_ = false;
  int rendererIndex_ = -1;  // -1: SDL's first accelerated one
  // Declared in the order SDL makes them, so that they go in the order it frees them: the
  // textures before their renderer, the renderer before its window.
  SdlOwned<SDL_Window> window_;
  SdlOwned<SDL_Renderer> renderer_;
  SdlOwned<SDL_Texture> texture_;
  int textureWidth_ = 0, textureHeight_ = 0;
  SdlOwned<SDL_Texture> enlarged_;  // the frame enlarged by whole pixels, to resample from
  int enlargedWidth_ = 0, enlargedHeight_ = 0;
  std::vector<uint32_t> argb_;  // the frame at its own size, for the resample and conversions
  int argbWidth_ = 0;
  std::vector<uint32_t> shown_;  // the picture at its shown size, for SDL to convert
  AreaResampler resampler_;
  FrameHistory shownFrame_;              // what the window shows, to draw only what changes
  SDL_Surface* drawnSurface_ = nullptr;  // the window surface drawn on last, and its size
  int drawnWidth_ = 0, drawnHeight_ = 0;
  TextScreenPicture textPicture_;   // what the window shows while the card is in text mode
  bool showingEndingText_ = false;  // the program is over; its text screen is up
  uint64_t presentedSerial_ = 0;
  bool presentDue_ = true;  // the window needs drawing whatever the serial says
  bool fullscreen_ = false;
  std::set<int> swallowedKeys_;      // host keys held down: their releases are not passed on
  std::string title_ = "Marziplex";  // the window's title: a shot's, until the next key
  bool quitRequested_ = false;
  bool failed_ = false;
  // MARZIPLEX_TRACE_PRESENTS set: stderr gets a line for every key taken and every frame
  // presented, each with the wall clock's time, and, once the program waits again after a key,
  // which frame showed that key, so that scripts can measure the way from a key to the screen.
  bool tracePresents_ = std::getenv("MARZIPLEX_TRACE_PRESENTS") != nullptr;
  uint64_t keysTaken_ = 0;
  std::optional<Clock::time_point> keyArrived_;  // the last key, until a frame has shown it
  std::optional<Clock::time_point> presentedSinceKey_;
  timespec presentedWallClock_{};
  // Watching: the keys typed, the ones still to replay into a reopened reader, and the user
  // event a watcher pushes to wake the event wait.
  std::vector<TypedKey> typed_;
  std::vector<TypedKey> replay_;
  size_t replayed_ = 0;
  size_t keysBeforeGraphics_ = 0;
  bool sawGraphics_ = false;
  bool reopening_ = false;  // from a reload until the reopened reader shows a graphics mode
  bool reportReopened_ = false;
  bool fastForward_ = false;    // a reopened reader's clock jumps to each deadline
  uint64_t skippedMicros_ = 0;  // how far the clock has jumped ahead of the real one
  uint64_t skipBudgetEnd_ = 0;  // the jumps of one reopening stop here
  bool reloadRequested_ = false;
  bool closedAtEnd_ = false;
  Uint32 reloadEvent_ = 0;
  std::set<std::string> failedSdlCalls_;  // reported once each
};

}  // namespace host
