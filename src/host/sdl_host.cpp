#include "host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "host/frame_image.h"
#include "host/key_codes.h"
#include "host/scaling.h"
#include "host/sdl_drivers.h"
#include "host/sdl_session.h"
#include "host/shots_folder.h"
#include "host/text_screen.h"

namespace host {
namespace {

// The key mapping works on USB HID usages, which are what SDL's scancodes are by design.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_RETURN == 0x28 && SDL_SCANCODE_F12 == 0x45 &&
              SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_ENTER == 0x58 &&
              SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7);

constexpr std::string_view SurfacePath = "surface";
// How often a safe point that must not wait looks at the window's events.
constexpr auto PumpInterval = std::chrono::milliseconds(1);

void Report(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "marziplex: %s\n", message.c_str());
}

}  // namespace

SdlHost::Session::Session(platform::Machine& machine, const WindowOptions& options)
    : machine_(&machine), options_(options), fullscreen_(options.Fullscreen) {
  // The window surface must be the plain framebuffer, not a renderer in disguise.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    throw DisplayError(std::string("cannot open a display: ") + SDL_GetError() +
                       " (use --headless to run without one)");
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && IsInvisibleVideoDriver(driver) &&
      (asked == nullptr || std::string_view(asked) != driver)) {
    SDL_Quit();
    throw DisplayError(std::string("no display to open a window on (SDL offers only its '") +
                       driver + "' driver); use --headless to run without one");
  }
  reloadEvent_ = SDL_RegisterEvents(1);
  try {
    ChoosePresentationPath();
  } catch (...) {
    SDL_Quit();
    throw;
  }
}

SdlHost::Session::~Session() {
  CloseWindow();
  SDL_Quit();
}

void SdlHost::Session::ChoosePresentationPath() {
  if (options_.Renderer == SurfacePath) {
    useRenderer_ = false;
    return;
  }
  if (options_.Renderer.empty()) {
    useRenderer_ = HardwareRenderingLikely();
    return;
  }
  std::vector<std::string> names = RenderDriverNames();
  auto found = std::find(names.begin(), names.end(), options_.Renderer);
  if (found == names.end()) {
    std::string offered(SurfacePath);
    for (const std::string& name : names) offered += ", " + name;
    throw DisplayError("unknown renderer '" + options_.Renderer + "' (this SDL offers " + offered +
                       ")");
  }
  useRenderer_ = true;
  rendererIndex_ = int(found - names.begin());
}

std::string SdlHost::Session::PresentationPath() const {
  if (renderer_ != nullptr) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) return info.name;
  }
  return std::string(SurfacePath);
}

// The desktop's area that windows may use (without panels and docks), on the display the
// window is on or will open on.
SDL_Rect SdlHost::Session::UsableArea() const {
  int display = window_ != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(window_.get())) : 0;
  SDL_Rect area{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) {
    if (SDL_GetDisplayBounds(display, &area) != 0) area = SDL_Rect{0, 0, 0, 0};
  }
  return area;
}

// The window's size for a frame: whole pixels at the largest factor that fits 90% of the
// usable area (or the --scale asked for); a frame too large for the area even at its own size
// gets a window that fits 90% of it at the frame's shape, and the rule shrinks the picture.
WindowBox SdlHost::Session::WindowBoxFor(const platform::FrameView& frame) const {
  SDL_Rect area = UsableArea();
  int frameWidth = int(frame.Width), frameHeight = int(frame.Height);
  int scale = options_.Scale > 0 ? options_.Scale
                                 : ChooseWindowScale(frameWidth, frameHeight, area.w, area.h);
  WindowBox box{area, frameWidth * scale, frameHeight * scale};
  if (area.w > 0 && area.h > 0 && (box.Width > area.w || box.Height > area.h)) {
    Placement inside = FitFrame(frameWidth, frameHeight, area.w * 9 / 10, area.h * 9 / 10).Place;
    box.Width = std::max(1, inside.Width);
    box.Height = std::max(1, inside.Height);
  }
  return box;
}

// Centred in the usable area, and moved down or left where the desktop's decorations would
// put the title bar out of reach.
void SdlHost::Session::PlaceWindow(const WindowBox& box) {
  if (box.Area.w <= 0 || box.Area.h <= 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) != 0) top = left = 0;
  int x = box.Area.x + (box.Area.w - box.Width) / 2;
  int y = box.Area.y + (box.Area.h - box.Height) / 2;
  x = std::max(x, box.Area.x + left);
  y = std::max(y, box.Area.y + top);
  SDL_SetWindowPosition(window_.get(), x, y);
}

void SdlHost::Session::OpenWindow(const platform::FrameView& frame) {
  WindowBox box = WindowBoxFor(frame);
  if (window_ != nullptr) {
    // A new graphics mode: the window follows the frame's size unless it fills the screen.
    if (!fullscreen_) {
      SDL_SetWindowSize(window_.get(), box.Width, box.Height);
      PlaceWindow(box);
    }
    presentDue_ = true;
    return;
  }
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow("Marziplex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 box.Width, box.Height, flags));
  if (window_ == nullptr) {
    Report(std::string("cannot open the window: ") + SDL_GetError());
    failed_ = true;
    RequestQuit();
    return;
  }
  if (!fullscreen_) PlaceWindow(box);
  if (useRenderer_) {
    Uint32 rendererFlags = rendererIndex_ < 0 ? SDL_RENDERER_ACCELERATED : 0;
    renderer_.reset(SDL_CreateRenderer(window_.get(), rendererIndex_, rendererFlags));
    if (renderer_ == nullptr) {
      Report(std::string("no renderer (") + SDL_GetError() +
             "), drawing on the window's framebuffer instead");
      useRenderer_ = false;
    }
  }
  if (tracePresents_) Report("presenting through " + PresentationPath());
  presentDue_ = true;
}

void SdlHost::Session::CloseWindow() {
  enlarged_.reset();
  texture_.reset();
  renderer_.reset();
  window_.reset();
  drawnSurface_ = nullptr;
  shownFrame_.Forget();
  swallowedKeys_.clear();
}

// The window opens for the first graphics mode, or in text mode once the text screen shows
// something (the first-start prompt, a fatal message), as a PC's monitor would show it. A
// blank text screen does not open it: a start with nothing to say goes straight to graphics.
void SdlHost::Session::VideoModeChanged(const platform::FrameView& frame) {
  if (frame.Graphics && (frame.Width == 0 || frame.Height == 0)) return;
  NoteVideoMode(frame);
  if (HidesBlankText(frame)) return;
  if (window_ == nullptr && !frame.Graphics && TextScreenBlank(frame)) return;
  const platform::FrameView& shown = ShownFrame(frame, textPicture_);
  OpenWindow(shown);
  if (window_ != nullptr) Present(shown);
}

void SdlHost::Session::Refresh(const platform::FrameView& frame) {
  if (window_ == nullptr) {
    if (frame.Graphics || TextScreenBlank(frame)) return;
    VideoModeChanged(frame);
    return;
  }
  if (HidesBlankText(frame)) return;
  const platform::FrameView& shown = ShownFrame(frame, textPicture_);
  if (shown.Serial == presentedSerial_ && !presentDue_) return;
  Present(shown);
}

// After the program has ended on its own with something on the text screen (a fatal message,
// the runtime's report of an I/O error or a fault), the window shows that screen until a key
// or the close button, as a PC's screen would stay until someone looked. The report of an
// error met in a graphics mode is shown too: the window is the only screen a desktop user has.
void SdlHost::Session::ShowEndingTextScreen() {
  platform::FrameView frame = machine_->Frame();
  if (quitRequested_ || TextScreenBlank(frame)) return;
  frame.Graphics = false;
  showingEndingText_ = true;
  VideoModeChanged(frame);
  while (window_ != nullptr && !WaitForDismissal()) {
    if (presentDue_) Present(ShownFrame(frame, textPicture_));
  }
}

// One window event: true for a key pressed or a close request.
bool SdlHost::Session::WaitForDismissal() {
  SDL_Event event;
  if (SDL_WaitEvent(&event) != 1) return true;
  if (event.type == reloadEvent_) {
    reloadRequested_ = true;
    return true;
  }
  switch (event.type) {
    case SDL_QUIT:
      closedAtEnd_ = true;
      return true;
    case SDL_KEYDOWN:
      // A modifier alone is no key to the text screen, as to the BIOS: Ctrl and Shift may be
      // the start of the shot chord.
      if (IsModifier(event.key.keysym.scancode)) return false;
      if (!IsShot(event.key)) return true;
      if (event.key.repeat == 0) TakeShot();
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closedAtEnd_ = true;
      if (closedAtEnd_) return true;
      presentDue_ = true;
      return false;
    default:
      return false;
  }
}

void SdlHost::Session::Idle(uint64_t deadlineMicros) {
  // The program waits, so it has drawn all it means to for now: show it at once instead of at
  // the next refresh, and a key's effect reaches the screen well within one refresh.
  if (FastForward(deadlineMicros) || ReplayNextKey()) return;
  Refresh(machine_->Frame());
  if (tracePresents_) TraceKeyShown();
  if (reportReopened_) TraceReopened();
  uint64_t now = NowMicros();
  if (now >= deadlineMicros) {
    HandlePendingEvents();
    return;
  }
  SDL_Event event;
  if (deadlineMicros == platform::NoDeadline) {
    // Only input can change the screen: sleep in the event wait, with no timer.
    if (SDL_WaitEvent(&event) == 1) {
      HandleEvent(event);
      HandlePendingEvents();
    }
    return;
  }
  // Rounded up, so that the wait never ends just short of the deadline and spins.
  int timeoutMillis = int(std::min<uint64_t>((deadlineMicros - now + 999) / 1000, 1000));
  if (SDL_WaitEventTimeout(&event, timeoutMillis) == 1) {
    HandleEvent(event);
    HandlePendingEvents();
  } else {
    lastPump_ = Clock::now();  // the wait has just looked: nothing came
  }
}

void SdlHost::Session::Poll() {
  Clock::time_point now = Clock::now();
  if (now - lastPump_ < PumpInterval) return;
  HandlePendingEvents();
}

void SdlHost::Session::HandlePendingEvents() {
  lastPump_ = Clock::now();
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) HandleEvent(event);
}

void SdlHost::Session::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event.key);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The texture's contents are gone; the next present makes a new one.
      texture_.reset();
      enlarged_.reset();
      presentDue_ = true;
      break;
    default:
      if (event.type == reloadEvent_) RequestReload();
      break;
  }
}

void SdlHost::Session::HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      presentDue_ = true;
      break;
    default:
      break;
  }
}

// The close button ends the reader in order: the request unwinds the program to main, which
// runs the shutdown. It is made once; the shutdown itself may still pass through here.
void SdlHost::Session::RequestQuit() {
  if (quitRequested_) return;
  quitRequested_ = true;
  throw platform::QuitRequest{};
}

void SdlHost::Session::HandleKey(const SDL_KeyboardEvent& key) {
  int scancode = key.keysym.scancode;
  bool down = key.type == SDL_KEYDOWN;
  if (!down) {
    if (swallowedKeys_.erase(scancode) > 0) return;
  } else if (swallowedKeys_.count(scancode) > 0) {
    return;  // a host key repeating
  }
  bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  if (down && enter && (key.keysym.mod & KMOD_ALT) != 0) {
    swallowedKeys_.insert(scancode);
    ToggleFullscreen();
    return;
  }
  if (down && IsShot(key)) {
    swallowedKeys_.insert(scancode);
    TakeShot();
    return;
  }
  if (scancode == SDL_SCANCODE_PRINTSCREEN) return;  // its release
  if (down) ShowTitle("Marziplex");                  // the shot's title has been seen
  std::optional<KeyCode> code = KeyForUsage(scancode);
  if (!code) return;
  // A held key repeats as the keyboard's typematic does: its make code again.
  for (uint8_t byte : down ? MakeBytes(*code) : BreakBytes(*code)) machine_->KeyboardInput(byte);
  typed_.push_back(TypedKey{*code, down});
  if (down && tracePresents_) TraceKeyTaken();
}

bool SdlHost::Session::IsShot(const SDL_KeyboardEvent& key) {
  return IsShotChord(key.keysym.scancode, (key.keysym.mod & KMOD_CTRL) != 0,
                     (key.keysym.mod & KMOD_SHIFT) != 0);
}

bool SdlHost::Session::IsModifier(int scancode) {
  return scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
}

void SdlHost::Session::ShowTitle(const std::string& title) {
  if (window_ == nullptr || title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void SdlHost::Session::ToggleFullscreen() {
  if (window_ == nullptr) return;
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  presentDue_ = true;
}

void SdlHost::Session::TakeShot() {
  std::filesystem::path path;
  std::string error;
  platform::FrameView frame = machine_->Frame();
  if (showingEndingText_) frame.Graphics = false;
  if (WriteShot(ShownFrame(frame, textPicture_), options_.ShotsDirectory, std::time(nullptr), path,
                error, options_.ShotsBelow)) {
    Report("screenshot written to " + path.string());
    ShowTitle(ShotTitle(path));
  } else {
    Report("screenshot not written: " + error);
  }
}

SdlHost::SdlHost(platform::Machine& machine, const WindowOptions& options)
    : session_(std::make_unique<Session>(machine, options)) {}
SdlHost::~SdlHost() = default;
uint64_t SdlHost::NowMicros() { return session_->NowMicros(); }
void SdlHost::Idle(uint64_t deadlineMicros) { session_->Idle(deadlineMicros); }
void SdlHost::Poll() { session_->Poll(); }
void SdlHost::Refresh(const platform::FrameView& frame) { session_->Refresh(frame); }
void SdlHost::VideoModeChanged(const platform::FrameView& frame) {
  session_->VideoModeChanged(frame);
}
bool SdlHost::Failed() const { return session_->Failed(); }
bool SdlHost::QuitRequested() const { return session_->QuitRequested(); }
void SdlHost::ShowEndingTextScreen() { session_->ShowEndingTextScreen(); }
void SdlHost::Reattach(platform::Machine& machine, std::vector<TypedKey> replay) {
  session_->Reattach(machine, std::move(replay));
}
const std::vector<TypedKey>& SdlHost::TypedKeys() const { return session_->TypedKeys(); }
size_t SdlHost::KeysBeforeGraphics() const { return session_->KeysBeforeGraphics(); }
void SdlHost::WakeForReload() { session_->WakeForReload(); }
bool SdlHost::ReloadRequested() const { return session_->ReloadRequested(); }
bool SdlHost::ClosedAtEnd() const { return session_->ClosedAtEnd(); }

}  // namespace host
