// Drawing the emulated display into the window: through an SDL renderer's texture, or
// straight onto the window's framebuffer, integer-scaled and letterboxed either way.
#include <array>
#include <cstdio>
#include <ctime>
#include <string>

#include "host/frame_changes.h"
#include "host/frame_image.h"
#include "host/scaling.h"
#include "host/sdl_session.h"

namespace host {

// Only what changed since the last present is drawn and sent to the display: the window keeps
// the rest. A frame that changed nothing is not sent at all.
void SdlHost::Session::Present(const platform::FrameView& frame) {
  if (frame.Width == 0 || frame.Height == 0) return;
  FrameRect changed = shownFrame_.Update(frame);
  if (presentDue_) changed = FrameRect{0, 0, frame.Width, frame.Height};
  bool drawn = changed.Empty() || (renderer_ != nullptr ? PresentWithRenderer(frame, changed)
                                                        : PresentOnSurface(frame, changed));
  // What could not be drawn is drawn with the next frame.
  if (!drawn) shownFrame_.Forget();
  presentedSerial_ = frame.Serial;
  presentDue_ = false;
  if (tracePresents_) TracePresent();
}

namespace {

std::string WallClockText(const timespec& wall) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(wall.tv_sec), wall.tv_nsec);
  return text;
}

timespec WallClockNow() {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  return wall;
}

}  // namespace

void SdlHost::Session::TracePresent() {
  presentedWallClock_ = WallClockNow();
  if (keyArrived_) presentedSinceKey_ = Clock::now();
  std::fprintf(stderr, "marziplex: frame drawn at %s\n",
               WallClockText(presentedWallClock_).c_str());
}

void SdlHost::Session::TraceKeyTaken() {
  ++keysTaken_;
  keyArrived_ = Clock::now();
  presentedSinceKey_.reset();
  std::fprintf(stderr, "marziplex: key %llu taken at %s\n",
               static_cast<unsigned long long>(keysTaken_), WallClockText(WallClockNow()).c_str());
}

// The program waits again: the last frame presented since the key is the one that shows it. A
// key that changed nothing is never reported; the next key takes its place.
void SdlHost::Session::TraceKeyShown() {
  if (!keyArrived_ || !presentedSinceKey_) return;
  double millis =
      std::chrono::duration<double, std::milli>(*presentedSinceKey_ - *keyArrived_).count();
  std::fprintf(stderr, "marziplex: frame presented %.3f ms after key %llu, at %s\n", millis,
               static_cast<unsigned long long>(keysTaken_),
               WallClockText(presentedWallClock_).c_str());
  keyArrived_.reset();
  presentedSinceKey_.reset();
}

namespace {

void FillLetterboxBars(SDL_Surface* surface, const Placement& place) {
  Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  SDL_Rect bars[4] = {
      {0, 0, surface->w, place.Y},
      {0, place.Y + place.Height, surface->w, surface->h - place.Y - place.Height},
      {0, place.Y, place.X, place.Height},
      {place.X + place.Width, place.Y, surface->w - place.X - place.Width, place.Height}};
  SDL_FillRects(surface, bars, 4, black);
}

}  // namespace

bool SdlHost::Session::PresentOnSurface(const platform::FrameView& frame, FrameRect changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  FrameRect whole{0, 0, frame.Width, frame.Height};
  // A new or resized window surface holds nothing of what was drawn before.
  if (surface != drawnSurface_ || surface->w != drawnWidth_ || surface->h != drawnHeight_) {
    changed = whole;
    drawnSurface_ = surface;
    drawnWidth_ = surface->w;
    drawnHeight_ = surface->h;
  }
  Placement place = Letterbox(frame.Width, frame.Height, surface->w, surface->h);
  if (changed == whole) FillLetterboxBars(surface, place);

  std::array<uint32_t, 256> palette = FrameArgbPalette(frame);
  int scale = place.Width / frame.Width;
  bool plain32 = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                 surface->format->format == SDL_PIXELFORMAT_RGB888;
  if (scale < 1 || !plain32 || SDL_MUSTLOCK(surface)) {
    DrawStretchedOnSurface(frame, palette, surface, place);
    return SDL_UpdateWindowSurface(window_) == 0;
  }
  SDL_Rect target{place.X + changed.X * scale, place.Y + changed.Y * scale, changed.Width * scale,
                  changed.Height * scale};
  uint8_t* pixels = static_cast<uint8_t*>(surface->pixels) +
                    size_t(target.y) * size_t(surface->pitch) + size_t(target.x) * 4;
  DrawScaledArgb(frame, palette, scale, changed, pixels, size_t(surface->pitch));
  return SDL_UpdateWindowSurfaceRects(window_, &target, 1) == 0;
}

// Another pixel format, or a window smaller than the frame: SDL converts and stretches the
// whole frame.
void SdlHost::Session::DrawStretchedOnSurface(const platform::FrameView& frame,
                                              const std::array<uint32_t, 256>& palette,
                                              SDL_Surface* surface, const Placement& place) {
  argb_.resize(size_t(frame.Width) * frame.Height);
  DrawScaledArgb(frame, palette, 1, reinterpret_cast<uint8_t*>(argb_.data()),
                 size_t(frame.Width) * 4);
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      argb_.data(), frame.Width, frame.Height, 32, frame.Width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (source != nullptr) {
    SDL_Rect target{place.X, place.Y, place.Width, place.Height};
    SDL_BlitScaled(source, nullptr, surface, &target);
    SDL_FreeSurface(source);
  }
}

bool SdlHost::Session::PresentWithRenderer(const platform::FrameView& frame, FrameRect changed) {
  if (texture_ == nullptr || textureWidth_ != frame.Width || textureHeight_ != frame.Height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 frame.Width, frame.Height);
    if (texture_ == nullptr) return false;
    textureWidth_ = frame.Width;
    textureHeight_ = frame.Height;
    changed = FrameRect{0, 0, frame.Width, frame.Height};
  }
  // The texture keeps what lies outside the rectangle locked.
  SDL_Rect part{changed.X, changed.Y, changed.Width, changed.Height};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, &part, &pixels, &pitch) != 0) return false;
  DrawScaledArgb(frame, FrameArgbPalette(frame), 1, changed, static_cast<uint8_t*>(pixels),
                 size_t(pitch));
  SDL_UnlockTexture(texture_);

  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  Placement place = Letterbox(frame.Width, frame.Height, outputWidth, outputHeight);
  SDL_Rect target{place.X, place.Y, place.Width, place.Height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  return true;
}

}  // namespace host
