#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace corvane::toolkit {

// The window as other programs' dialogs name their owner ("x11:<hex id>"); empty when its
// system has no such name. Kept apart from the window's code: the system window headers define
// macros such as None and Status that clash with ordinary names.
std::string NativeParentHandle(SDL_Window* window);

// When the window system saw a mouse button go down, in seconds on its own clock, for a system
// event that reports one; wheel turns do not count.
std::optional<double> SystemPressTime(const SDL_SysWMEvent& event);

}  // namespace corvane::toolkit
