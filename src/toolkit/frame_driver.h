#pragma once

#include <SDL.h>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/frame.h"
#include "toolkit/input.h"
#include "toolkit/window.h"

namespace corvane::toolkit {

class FrameHost;

// Builds frames without a display or GPU, for tests: a window whose content runs exactly as in
// the real program, fed with pointer and keyboard gestures, with the last frame open to
// inspection. The frame clock is the driver's: 1/60 s per frame unless told otherwise.
class FrameDriver : private WindowHost {
 public:
  explicit FrameDriver(Vec2 size = {1120, 720});
  ~FrameDriver() override;
  FrameDriver(const FrameDriver&) = delete;
  FrameDriver& operator=(const FrameDriver&) = delete;

  toolkit::Window& Window() { return *window; }
  void SetContent(std::function<void(Frame&)> content);

  // Builds one frame after `seconds` of frame time.
  void Step(double seconds = 1.0 / 60);
  // Builds frames while something asks for more, up to `seconds` of frame time.
  void Settle(double seconds = 5);
  // Lets frame time pass, building the frames a real window would (timers, animations).
  void Wait(double seconds);

  // Gestures, each building the frames it takes. Points are in toolkit units.
  void MoveMouse(Vec2 p);
  void Click(Vec2 p);
  // A click whose pointer motion arrives in the same frame as the press, as a quick real click
  // often does.
  void Tap(Vec2 p);
  void DoubleClick(Vec2 p);
  void RightClick(Vec2 p);
  void MiddleClick(Vec2 p);
  // Keeps modifier keys down for the gestures that follow; ModNone lets them go.
  void HoldModifiers(unsigned mods);
  void Drag(Vec2 from, Vec2 to);
  // Holds the left button down over a point, and lets it go.
  void HoldMouse(Vec2 p);
  void ReleaseMouse();
  // Turns the mouse wheel over a point; positive lines move towards the end of the content.
  void Scroll(Vec2 at, float lines);
  void Press(Key key, unsigned mods = ModNone);
  void Type(std::string_view text);
  // Hands over a keyboard or mouse button event as the real window does, for the next frame to
  // see. A press keeps its event's own time, which click counting goes by; a test feeds either
  // presses or clicks made by the gestures above, whose times are the frames'.
  void Feed(const SDL_Event& event);
  // Drops files and folders from the desktop at a point.
  void DropFiles(Vec2 at, std::vector<std::string> paths);
  void Focus(bool focused) { window->NotifyFocus(focused); }

  // Gestures on what the last frame showed; false when it is not there.
  bool ClickOn(std::string_view key);
  bool ClickText(std::string_view text);

  // The last frame: where an element with this key, or a text, was; every text drawn.
  std::optional<Rect> Find(std::string_view key) const;
  std::optional<Rect> FindText(std::string_view text) const;
  std::optional<Rect> FindNamed(std::string_view accessibleName) const;
  std::vector<Rect> FindTexts(std::string_view text) const;  // every place, in drawing order
  std::vector<std::string> Texts() const;
  // Texts of the last frame drawn with a stand-in for at least one of their characters.
  std::vector<std::string> TextsMissingGlyphs() const;
  // True when the last frame painted a shape of exactly this colour over part of the rectangle.
  bool Paints(Rect r, Color c) const;

  std::string Clipboard();
  // The primary selection as the window's own selecting left it, or as another program's.
  std::string PrimarySelection() const;
  void SetPrimarySelection(std::string text);
  // Times the window asked for the user's attention.
  int AttentionRequests() const;
  int FramesBuilt() const { return framesBuilt; }
  // Times the glyph atlas was built again for sizes or characters first shown.
  int AtlasBuilds() const;
  // A frame was asked for (from any thread, or by the last frame) and not built yet.
  bool FrameRequested() const { return wakeRequested.load() || lastAgain; }

  // How message boxes are answered; without it showing one fails.
  void AnswerMessageBoxes(std::function<std::expected<int, std::string>(const MessageBox&)> fn) {
    answer = std::move(fn);
  }
  const std::vector<MessageBox>& MessageBoxesShown() const { return shown; }
  // Questions asked without waiting stay open, as the desktop's box does, until answered here;
  // frames go on meanwhile. One at a time, as over the real window.
  void KeepQuestionsOpen() { keepQuestionsOpen = true; }
  bool QuestionOpen() const { return static_cast<bool>(openQuestion); }
  // Answers the open question on this thread; false when none is open.
  bool AnswerOpenQuestion(std::expected<int, std::string> chosen);

 private:
  class Backend;

  void feedButton(const SDL_MouseButtonEvent& event);
  void Wake() override { wakeRequested = true; }
  std::expected<void, std::string> SetIcon(const Image&) override { return {}; }
  std::expected<int, std::string> ShowMessageBox(const MessageBox& box) override;
  void AskMessageBox(const MessageBox& box, MessageBoxAnswer done) override;
  void Destroy() override {}

  std::unique_ptr<FrameHost> host;
  std::unique_ptr<Backend> backend;
  std::function<void(Frame&)> content;
  std::unique_ptr<toolkit::Window> window;
  std::atomic<bool> wakeRequested{false};
  bool lastAgain = false;
  double wakeIn = 0;
  double idle = 0;  // frame time that passed since the last frame without one being built
  int framesBuilt = 0;
  std::function<std::expected<int, std::string>(const MessageBox&)> answer;
  std::vector<MessageBox> shown;
  bool keepQuestionsOpen = false;
  MessageBoxAnswer openQuestion;
};

}  // namespace corvane::toolkit
