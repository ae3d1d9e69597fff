#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/event_loop.h"
#include "toolkit/listeners.h"
#include "toolkit/window.h"

namespace corvane::toolkit {

class SdlWindow;

// The GUI application: starts the system's windowing, runs the ready callbacks, then the event
// loop until Quit. Everything but Post runs on the thread that calls Run.
class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The interface languages in order of preference (BCP 47 tags) and the locale.
  void SetLanguages(std::vector<std::string> tags) { languages = std::move(tags); }
  void SetLocale(std::string tag) { locale = std::move(tag); }
  const std::vector<std::string>& Languages() const { return languages; }
  const std::string& Locale() const { return locale; }

  // Runs once the system is ready for windows, inside Run.
  void OnReady(std::function<void()> fn) { ready.push_back(std::move(fn)); }
  // The system asks the application to quit; a listener answering false refuses.
  RemoveListener OnQuitRequest(std::function<bool()> fn) { return quitRequest.Add(std::move(fn)); }

  // Opens a window; nothing when the system cannot make one, and Run then ends with the reason.
  Window* OpenWindow(WindowOptions options);
  // Any thread: runs `fn` on the UI thread at the loop's next round.
  void Post(std::function<void()> fn) { loop.Post(std::move(fn)); }
  // Ends the event loop after the current round.
  void Quit() { loop.Quit(); }

  std::expected<void, std::string> Run();

 private:
  void dispatch(const SDL_Event& event);
  Clock::time_point nextFrameAt() const;

  std::vector<std::string> languages;
  std::string locale;
  std::vector<std::function<void()>> ready;
  Listeners<> quitRequest;
  EventLoop loop;
  std::vector<std::unique_ptr<SdlWindow>> windows;
  std::string failure;
};

}  // namespace corvane::toolkit
