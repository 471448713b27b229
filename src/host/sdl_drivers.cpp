/*
 * Looks at the environment, /dev/dri and SDL's driver list, so that the window host can choose
 * between a renderer and the plain window surface.
 */
#include "host/sdl_drivers.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

namespace host {

bool HardwareRenderingLikely() {
#ifdef __linux__
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software != nullptr && *software != '\0' && std::string_view(software) != "0") return false;
  std::error_code error;
  // If /dev/dri cannot be opened, the error_code overload gives an end iterator: the loop is
  // skipped and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
#else
  return true;
#endif
}

std::vector<std::string> RenderDriverNames() {
  std::vector<std::string> names;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0) names.push_back(info.name);
  }
  return names;
}

bool IsInvisibleVideoDriver(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

}  // namespace host
