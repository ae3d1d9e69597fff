/*
 * Runs the SDL windows from one loop: a round waits for events or the earliest due frame, passes
 * events on, runs posted functions and then draws the windows that are due. A window that fails to
 * open stores its reason and stops the loop, and Run returns that reason once the windows are
 * closed.
 */
#include "toolkit/application.h"

#include <algorithm>

#include "toolkit/sdl_window.h"

namespace corvane::toolkit {

Application::Application() = default;

Application::~Application() {
  // Members are destroyed only after this body, so the windows must be closed by hand while SDL is
  // still running.
  windows.clear();
  SDL_Quit();
}

Window* Application::OpenWindow(WindowOptions options) {
  auto opened = SdlWindow::Open(std::move(options), loop);
  if (!opened) {
    failure = opened.error();
    loop.Quit();
    return nullptr;
  }
  windows.push_back(std::move(*opened));
  return &windows.back()->Public();
}

std::expected<void, std::string> Application::Run() {
  // The window's close button asks the window, not the application, to go away.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  // A workspace window is no reason to keep the screen awake, as games and players do.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL reads the screen saver hint while video starts, so it has to be set before this call.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return std::unexpected(std::string("cannot start the display: ") + SDL_GetError());
  }
  for (auto& fn : ready) {
    fn();
  }
  while (!loop.Quitting()) {
    bool woken = loop.Wait(nextFrameAt(), [this](const SDL_Event& e) { dispatch(e); });
    // Posted functions run before drawing, so what they change can show in the same round.
    loop.RunPosted();
    const Clock::time_point now = Clock::now();
    for (auto& w : windows) {
      if (woken) {
        w->Invalidate();
      }
      if (!loop.Quitting() && w->Due(now)) {
        w->Draw();
      }
    }
  }
  windows.clear();
  if (!failure.empty()) {
    return std::unexpected(failure);
  }
  return {};
}

void Application::dispatch(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    if (quitRequest.Fire()) {
      loop.Quit();
    }
    return;
  }
  for (auto& w : windows) {
    w->HandleEvent(event);
  }
}

// Without windows this is the latest possible time, so no frame cuts the wait short.
Clock::time_point Application::nextFrameAt() const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& w : windows) {
    next = std::min(next, w->NextFrameAt());
  }
  return next;
}

}  // namespace corvane::toolkit
