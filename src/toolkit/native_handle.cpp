/*
 * Reads X11 details out of SDL: a window's id as text, and the time of a button press. On other
 * window systems both functions return an empty result.
 */
#include "toolkit/native_handle.h"

#include <SDL_syswm.h>

#include <cstdio>

namespace corvane::toolkit {

std::string NativeParentHandle(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL needs the version filled in before the call, or the query fails.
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

std::optional<double> SystemPressTime(const SDL_SysWMEvent& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.msg != nullptr && event.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = event.msg->msg.x11.event;
    constexpr unsigned kFirstWheelButton = 4;
    constexpr unsigned kLastWheelButton = 7;
    // X11 reports wheel turns as presses of buttons 4 to 7; side buttons from 8 up still count.
    if (x.type == ButtonPress &&
        (x.xbutton.button < kFirstWheelButton || x.xbutton.button > kLastWheelButton)) {
      return static_cast<double>(x.xbutton.time) / 1000.0;
    }
  }
#endif
  (void)event;
  return std::nullopt;
}

}  // namespace corvane::toolkit
