// Drawing the emulated display into the window: through an SDL renderer's texture, or
// straight onto the window's framebuffer, integer-scaled and letterboxed either way.
#include <array>
#include <cstdio>
#include <ctime>

#include "host/frame_image.h"
#include "host/scaling.h"
#include "host/sdl_session.h"

namespace host {

void SdlHost::Session::Present(const platform::FrameView& frame) {
  if (frame.Width == 0 || frame.Height == 0) return;
  if (renderer_ != nullptr) {
    PresentWithRenderer(frame);
  } else {
    PresentOnSurface(frame);
  }
  presentedSerial_ = frame.Serial;
  presentDue_ = false;
  if (tracePresents_ && keyArrived_) TracePresent();
}

void SdlHost::Session::TracePresent() {
  double millis = std::chrono::duration<double, std::milli>(Clock::now() - *keyArrived_).count();
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  std::fprintf(stderr, "marziplex: frame presented %.3f ms after its key, at %lld.%09ld\n", millis,
               static_cast<long long>(wall.tv_sec), wall.tv_nsec);
  keyArrived_.reset();
}

void SdlHost::Session::PresentOnSurface(const platform::FrameView& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  Placement place = Letterbox(frame.Width, frame.Height, surface->w, surface->h);
  Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  SDL_Rect bars[4] = {
      {0, 0, surface->w, place.Y},
      {0, place.Y + place.Height, surface->w, surface->h - place.Y - place.Height},
      {0, place.Y, place.X, place.Height},
      {place.X + place.Width, place.Y, surface->w - place.X - place.Width, place.Height}};
  SDL_FillRects(surface, bars, 4, black);

  std::array<uint32_t, 256> palette = FrameArgbPalette(frame);
  int scale = place.Width / frame.Width;
  bool plain32 = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                 surface->format->format == SDL_PIXELFORMAT_RGB888;
  if (scale >= 1 && plain32 && !SDL_MUSTLOCK(surface)) {
    uint8_t* target = static_cast<uint8_t*>(surface->pixels) + size_t(place.Y) * surface->pitch +
                      size_t(place.X) * 4;
    DrawScaledArgb(frame, palette, scale, target, size_t(surface->pitch));
  } else {
    // Another pixel format, or a window smaller than the frame: let SDL convert and stretch.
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
  SDL_UpdateWindowSurface(window_);
}

void SdlHost::Session::PresentWithRenderer(const platform::FrameView& frame) {
  if (texture_ == nullptr || textureWidth_ != frame.Width || textureHeight_ != frame.Height) {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 frame.Width, frame.Height);
    if (texture_ == nullptr) return;
    textureWidth_ = frame.Width;
    textureHeight_ = frame.Height;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  DrawScaledArgb(frame, FrameArgbPalette(frame), 1, static_cast<uint8_t*>(pixels), size_t(pitch));
  SDL_UnlockTexture(texture_);

  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  Placement place = Letterbox(frame.Width, frame.Height, outputWidth, outputHeight);
  SDL_Rect target{place.X, place.Y, place.Width, place.Height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

}  // namespace host
