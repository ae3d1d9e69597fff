#pragma once

#include <SDL.h>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "toolkit/event_loop.h"
#include "toolkit/frame_host.h"
#include "toolkit/key_strokes.h"
#include "toolkit/window.h"

namespace corvane::toolkit {

// A real window: SDL for the system side, OpenGL 3 for drawing, Dear ImGui's SDL and OpenGL
// backends for input and rendering. UI thread only, except Wake.
class SdlWindow final : public WindowHost, private FrameBackend, private TextureSource {
 public:
  static std::expected<std::unique_ptr<SdlWindow>, std::string> Open(WindowOptions options,
                                                                     EventLoop& loop);
  ~SdlWindow() override;

  Window& Public() { return window; }

  void HandleEvent(const SDL_Event& event);
  // Marks the window for a frame at the next round.
  void Invalidate() { frameWanted = true; }
  // When the next frame is due; max when nothing asks for one. Frames asked for start no
  // closer together than a display's refresh, so a flood of output that asks again and again
  // leaves the time between to the work that produces it.
  Clock::time_point NextFrameAt() const;
  bool Due(Clock::time_point now) const { return NextFrameAt() <= now; }
  void Draw();

  void Wake() override { loop.Wake(); }
  std::expected<void, std::string> SetIcon(const Image& icon) override;
  std::expected<int, std::string> ShowMessageBox(const MessageBox& box) override;
  void AskMessageBox(const MessageBox& box, MessageBoxAnswer done) override;
  void Destroy() override;
  void Raise() override;
  std::string ParentHandle() const override;

 private:
  SdlWindow(WindowOptions options, EventLoop& loop);
  std::expected<void, std::string> create();

  void PrepareInput(bool firstPass) override;
  void FontsRebuilt() override;
  ImTextureID Texture(const Image& image, int pixelWidth, int pixelHeight) override;
  void releaseTextures();
  // Typing goes to the system's input method only while a text input has the focus, and its
  // candidate window opens by that input.
  void drawFrame();
  void followTextInput();
  // Records key strokes, and hands key and text input to the GUI library without the text of
  // shortcuts.
  void forwardInput(const SDL_Event& event);
  void noteDrop(const SDL_DropEvent& drop);
  // The box in SDL's own drawing, which waits on the UI thread.
  std::expected<int, std::string> showSdlBox(const MessageBox& box);

  Window window;
  EventLoop& loop;
  SDL_Window* sdl = nullptr;
  SDL_GLContext gl = nullptr;
  FrameHost frames;
  bool backendsReady = false;
  bool frameWanted = true;
  StrokeRecorder strokes;
  std::optional<DroppedFiles> dropped;  // dropped since the last frame
  double pressedAt = -1;                // the time of a button press since the last frame
  std::optional<double> systemPressAt;  // the window system's time of the press SDL reports next
  Clock::time_point lastFrameStart{};
  Clock::time_point pacedAt = Clock::time_point::max();
  Clock::time_point timerAt = Clock::time_point::max();
  std::uint64_t presented = 0;
  std::optional<Rect> textInputShown;
  std::map<std::tuple<std::uintptr_t, int, int>, unsigned> textures;
  // The desktop's question box open over the window, asked on a thread of its own so that the
  // window keeps drawing; input waits for its answer. Declared last: stopped first.
  bool questionOpen = false;
  std::jthread question;
};

}  // namespace corvane::toolkit
