// Drawing the emulated display into the window: through an SDL renderer's texture, or
// straight onto the window's framebuffer, placed by the one scaling rule either way.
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

// A reopened reader has taken the last replayed key and waits: the screen stands as it stood
// before the change, on the new issue.
void SdlHost::Session::TraceReopened() {
  reportReopened_ = false;
  if (tracePresents_) {
    std::fprintf(stderr, "marziplex: watch: screen reopened at %s\n",
                 WallClockText(WallClockNow()).c_str());
  }
}

void SdlHost::Session::TraceChangeSeen() {
  if (tracePresents_) {
    std::fprintf(stderr, "marziplex: watch: change seen at %s\n",
                 WallClockText(WallClockNow()).c_str());
  }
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

bool SdlHost::Session::SdlOk(int result, const char* call, const char* instead) {
  if (result == 0) return true;
  ReportSdlFailure(call, instead);
  return false;
}

void SdlHost::Session::ReportSdlFailure(const char* call, const char* instead) {
  if (!failedSdlCalls_.insert(call).second) return;
  std::fflush(stdout);
  std::fprintf(stderr, "marziplex: %s failed (%s): %s\n", call, SDL_GetError(), instead);
}

namespace {

constexpr const char* FrameSkipped = "this frame is skipped, the next is drawn whole";

// Returns SDL_FillRects' result.
int FillLetterboxBars(SDL_Surface* surface, const Placement& place) {
  Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  SDL_Rect bars[4] = {
      {0, 0, surface->w, place.Y},
      {0, place.Y + place.Height, surface->w, surface->h - place.Y - place.Height},
      {0, place.Y, place.X, place.Height},
      {place.X + place.Width, place.Y, surface->w - place.X - place.Width, place.Height}};
  return SDL_FillRects(surface, bars, 4, black);
}

}  // namespace

Fit SdlHost::Session::FitIn(const platform::FrameView& frame, int width, int height) const {
  return FitFrame(int(frame.Width), int(frame.Height), width, height, 1.0,
                  options_.Scale > 0 ? Scaling::WholePixels : Scaling::Fill);
}

// The frame at its own size in argb_, for the resample and for SDL's conversions; only the
// part that changed is drawn again, unless argb_ holds another size.
void SdlHost::Session::UpdateFramePicture(const platform::FrameView& frame,
                                          const std::array<uint32_t, 256>& palette,
                                          FrameRect changed) {
  size_t pixels = size_t(frame.Width) * frame.Height;
  if (argb_.size() != pixels || argbWidth_ != int(frame.Width)) {
    argb_.assign(pixels, 0);
    argbWidth_ = int(frame.Width);
    changed = FrameRect{0, 0, int(frame.Width), int(frame.Height)};
  }
  uint32_t* corner = argb_.data() + size_t(changed.Y) * frame.Width + size_t(changed.X);
  DrawScaledArgb(frame, palette, 1, changed, reinterpret_cast<uint8_t*>(corner),
                 size_t(frame.Width) * 4);
}

bool SdlHost::Session::PresentOnSurface(const platform::FrameView& frame, FrameRect changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) {
    ReportSdlFailure("SDL_GetWindowSurface", FrameSkipped);
    return false;
  }
  FrameRect whole{0, 0, int(frame.Width), int(frame.Height)};
  // A new or resized window surface holds nothing of what was drawn before.
  if (surface != drawnSurface_ || surface->w != drawnWidth_ || surface->h != drawnHeight_) {
    changed = whole;
    drawnSurface_ = surface;
    drawnWidth_ = surface->w;
    drawnHeight_ = surface->h;
  }
  // Drawing it all (a resize, a new mode, an exposed window) sends the whole window, bars
  // included: the display may still hold an old frame around the picture.
  bool allOfIt = changed == whole;
  Fit fit = FitIn(frame, surface->w, surface->h);
  const Placement& place = fit.Place;
  if (allOfIt) {
    (void)SdlOk(FillLetterboxBars(surface, place), "SDL_FillRects",
                "the bars beside the picture keep what they showed");
  }

  std::array<uint32_t, 256> palette = FrameArgbPalette(frame);
  bool plain32 = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                 surface->format->format == SDL_PIXELFORMAT_RGB888;
  if (!plain32 || SDL_MUSTLOCK(surface)) {
    UpdateFramePicture(frame, palette, whole);
    return DrawConvertedOnSurface(surface, fit) &&
           SdlOk(SDL_UpdateWindowSurface(window_.get()), "SDL_UpdateWindowSurface", FrameSkipped);
  }
  SDL_Rect target{};
  if (fit.Resampled) {
    UpdateFramePicture(frame, palette, changed);
    Placement reach =
        allOfIt ? Placement{0, 0, place.Width, place.Height}
                : ResampledReach(changed.X, changed.Y, changed.Width, changed.Height,
                                 int(frame.Width), int(frame.Height), place.Width, place.Height);
    target = SDL_Rect{place.X + reach.X, place.Y + reach.Y, reach.Width, reach.Height};
    resampler_.Draw(ArgbPicture{argb_.data(), int(frame.Width), int(frame.Height), frame.Width},
                    place.Width, place.Height, reach, SurfacePixel(surface, target.x, target.y),
                    size_t(surface->pitch));
  } else {
    argb_.clear();  // no longer follows the frame: the next resample draws it whole
    int scale = fit.Scale;
    target = SDL_Rect{place.X + changed.X * scale, place.Y + changed.Y * scale,
                      changed.Width * scale, changed.Height * scale};
    DrawScaledArgb(frame, palette, scale, changed, SurfacePixel(surface, target.x, target.y),
                   size_t(surface->pitch));
  }
  if (allOfIt) {
    return SdlOk(SDL_UpdateWindowSurface(window_.get()), "SDL_UpdateWindowSurface", FrameSkipped);
  }
  return SdlOk(SDL_UpdateWindowSurfaceRects(window_.get(), &target, 1),
               "SDL_UpdateWindowSurfaceRects", FrameSkipped);
}

uint8_t* SdlHost::Session::SurfacePixel(SDL_Surface* surface, int x, int y) {
  return static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch) +
         size_t(x) * 4;
}

// Another pixel format: the picture is made at its shown size in 32 bits and SDL converts it.
bool SdlHost::Session::DrawConvertedOnSurface(SDL_Surface* surface, const Fit& fit) {
  const Placement& place = fit.Place;
  if (place.Width <= 0 || place.Height <= 0) return true;
  int frameWidth = argbWidth_, frameHeight = int(argb_.size()) / std::max(1, argbWidth_);
  shown_.assign(size_t(place.Width) * place.Height, 0);
  ArgbPicture picture{argb_.data(), frameWidth, frameHeight, size_t(frameWidth)};
  resampler_.Draw(picture, place.Width, place.Height, {0, 0, place.Width, place.Height},
                  reinterpret_cast<uint8_t*>(shown_.data()), size_t(place.Width) * 4);
  SdlOwned<SDL_Surface> source(SDL_CreateRGBSurfaceWithFormatFrom(
      shown_.data(), place.Width, place.Height, 32, place.Width * 4, SDL_PIXELFORMAT_ARGB8888));
  if (source == nullptr) {
    ReportSdlFailure("SDL_CreateRGBSurfaceWithFormatFrom", FrameSkipped);
    return false;
  }
  SDL_Rect target{place.X, place.Y, place.Width, place.Height};
  return SdlOk(SDL_BlitSurface(source.get(), nullptr, surface, &target), "SDL_BlitSurface",
               FrameSkipped);
}

// Makes the texture for the frame at its own size, and the target texture for the frame
// enlarged by whole pixels when the rule resamples; false when the renderer refuses.
bool SdlHost::Session::ReadyTextures(const platform::FrameView& frame, const Fit& fit,
                                     FrameRect& changed) {
  if (texture_ == nullptr || textureWidth_ != int(frame.Width) ||
      textureHeight_ != int(frame.Height)) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, int(frame.Width),
                                     int(frame.Height)));
    if (texture_ == nullptr) {
      ReportSdlFailure("SDL_CreateTexture", "frames are skipped until the renderer takes one");
      return false;
    }
    textureWidth_ = int(frame.Width);
    textureHeight_ = int(frame.Height);
    changed = FrameRect{0, 0, int(frame.Width), int(frame.Height)};
  }
  if (!fit.Resampled || fit.Scale < 2) return true;
  int width = int(frame.Width) * fit.Scale, height = int(frame.Height) * fit.Scale;
  if (enlarged_ != nullptr && enlargedWidth_ == width && enlargedHeight_ == height) return true;
  enlarged_.reset();
  // A renderer without target textures resamples by linear filtering of the frame alone.
  if (SDL_RenderTargetSupported(renderer_.get()) == SDL_TRUE) {
    enlarged_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_TARGET, width, height));
    if (enlarged_ == nullptr) {
      ReportSdlFailure("SDL_CreateTexture (the enlarged frame)",
                       "the frame is resampled by linear filtering alone");
    }
  }
  enlargedWidth_ = enlarged_ != nullptr ? width : 0;
  enlargedHeight_ = enlarged_ != nullptr ? height : 0;
  return true;
}

// The resample on the GPU: whole pixels into the target texture, then linear filtering down to
// the window, which blends only where the enlarged pixels meet. Where the renderer refuses a
// step, the frame itself is filtered down instead; nullptr when it cannot draw on the window.
SDL_Texture* SdlHost::Session::EnlargedOnGpu() {
  constexpr const char* Plainer = "the frame is resampled by linear filtering alone";
  SDL_Renderer* renderer = renderer_.get();
  (void)SdlOk(SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest),
              "SDL_SetTextureScaleMode", "the renderer's own scaling is used");
  bool enlarged =
      SdlOk(SDL_SetRenderTarget(renderer, enlarged_.get()), "SDL_SetRenderTarget", Plainer) &&
      SdlOk(SDL_RenderCopy(renderer, texture_.get(), nullptr, nullptr),
            "SDL_RenderCopy (the enlarged frame)", Plainer);
  if (!SdlOk(SDL_SetRenderTarget(renderer, nullptr), "SDL_SetRenderTarget (the window)",
             FrameSkipped)) {
    return nullptr;
  }
  SDL_Texture* shown = enlarged ? enlarged_.get() : texture_.get();
  (void)SdlOk(SDL_SetTextureScaleMode(shown, SDL_ScaleModeLinear), "SDL_SetTextureScaleMode",
              "the renderer's own scaling is used");
  return shown;
}

bool SdlHost::Session::PresentWithRenderer(const platform::FrameView& frame, FrameRect changed) {
  SDL_Renderer* renderer = renderer_.get();
  int outputWidth = 0, outputHeight = 0;
  if (!SdlOk(SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight),
             "SDL_GetRendererOutputSize", FrameSkipped)) {
    return false;
  }
  Fit fit = FitIn(frame, outputWidth, outputHeight);
  if (!ReadyTextures(frame, fit, changed)) return false;
  // The texture keeps what lies outside the rectangle locked.
  SDL_Rect part{changed.X, changed.Y, changed.Width, changed.Height};
  void* pixels = nullptr;
  int pitch = 0;
  if (!SdlOk(SDL_LockTexture(texture_.get(), &part, &pixels, &pitch), "SDL_LockTexture",
             FrameSkipped)) {
    return false;
  }
  DrawScaledArgb(frame, FrameArgbPalette(frame), 1, changed, static_cast<uint8_t*>(pixels),
                 size_t(pitch));
  SDL_UnlockTexture(texture_.get());

  SDL_Texture* shown = texture_.get();
  if (fit.Resampled && enlarged_ != nullptr) {
    shown = EnlargedOnGpu();
    if (shown == nullptr) return false;
  } else {
    (void)SdlOk(
        SDL_SetTextureScaleMode(shown, fit.Resampled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest),
        "SDL_SetTextureScaleMode", "the renderer's own scaling is used");
  }
  SDL_Rect target{fit.Place.X, fit.Place.Y, fit.Place.Width, fit.Place.Height};
  if (!SdlOk(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255), "SDL_SetRenderDrawColor",
             FrameSkipped) ||
      !SdlOk(SDL_RenderClear(renderer), "SDL_RenderClear", FrameSkipped) ||
      !SdlOk(SDL_RenderCopy(renderer, shown, nullptr, &target), "SDL_RenderCopy", FrameSkipped)) {
    return false;
  }
  SDL_RenderPresent(renderer);
  return true;
}

}  // namespace host
