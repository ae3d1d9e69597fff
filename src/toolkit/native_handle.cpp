#include "toolkit/native_handle.h"

#include <SDL_syswm.h>

#include <cstdio>

namespace corvane::toolkit {

std::string NativeParentHandle(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) {
    return {};
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    char handle[32];
    std::snprintf(handle, sizeof handle, "x11:%lx",
                  static_cast<unsigned long>(info.info.x11.window));
    return handle;
  }
#endif
  return {};
}

}  // namespace corvane::toolkit
