#include "toolkit/sdl_window.h"

#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/question_dialog.h"
#include "toolkit/image.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/key_strokes.h"
#include "toolkit/native_handle.h"

namespace corvane::toolkit {
namespace {

constexpr auto kFrameInterval = std::chrono::microseconds(16667);
constexpr int kIconPixels = 256;

bool isInput(Uint32 type) {
  switch (type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
      return true;
    default:
      return false;
  }
}

// The UI scale from the display's DPI, in quarter steps, 96 DPI counting as 1.
float displayScale() {
  float dpi = 0;
  if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) != 0 || dpi <= 0) {
    return 1;
  }
  return std::clamp(std::round(dpi / 96 * 4) / 4, 1.0f, 4.0f);
}

// CORVANE_TRACE_FRAMES=1 reports each frame shown and each glyph atlas built on standard error,
// for start-up and idle measurements.
bool tracing() {
  static const bool on = [] {
    const char* value = std::getenv("CORVANE_TRACE_FRAMES");
    return value != nullptr && value[0] != '\0' && value[0] != '0';
  }();
  return on;
}

Uint32 sdlKind(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return SDL_MESSAGEBOX_WARNING;
    case MessageKind::Error:
      return SDL_MESSAGEBOX_ERROR;
    case MessageKind::Info:
      break;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

bool validButton(const MessageBox& box, int index) {
  return index >= 0 && static_cast<size_t>(index) < box.buttons.size();
}

// The button the desktop's box offers as its first: the default one, or where the default is
// the cancel button (a safe answer to a destructive question), the first of the others.
int firstButtonOf(const MessageBox& box) {
  if (box.defaultButton != box.cancelButton) {
    return box.defaultButton;
  }
  return box.cancelButton == 0 ? 1 : 0;
}

// The box as the desktop's question, and the box's button for each of the question's answers.
std::pair<platform::DesktopQuestion, std::vector<int>> desktopQuestionOf(const MessageBox& box,
                                                                         std::string parent) {
  const int first = firstButtonOf(box);
  platform::DesktopQuestion question{.title = box.title,
                                     .message = box.message,
                                     .detail = box.detail,
                                     .confirm = box.buttons[first],
                                     .cancel = box.buttons[box.cancelButton],
                                     .enterCancels = box.defaultButton == box.cancelButton,
                                     .others = {},
                                     .parentWindow = std::move(parent)};
  std::vector<int> buttonOf{first, box.cancelButton};
  for (int i = 0; i < static_cast<int>(box.buttons.size()); ++i) {
    if (i != first && i != box.cancelButton) {
      question.others.push_back(box.buttons[i]);
      buttonOf.push_back(i);
    }
  }
  return {std::move(question), std::move(buttonOf)};
}

bool askableOnDesktop(const MessageBox& box) {
  return box.buttons.size() >= 2 && validButton(box, box.defaultButton) &&
         validButton(box, box.cancelButton);
}

}  // namespace

std::expected<std::unique_ptr<SdlWindow>, std::string> SdlWindow::Open(WindowOptions options,
                                                                       EventLoop& loop) {
  std::unique_ptr<SdlWindow> w(new SdlWindow(std::move(options), loop));
  if (auto made = w->create(); !made) {
    return std::unexpected(made.error());
  }
  return w;
}

SdlWindow::SdlWindow(WindowOptions options, EventLoop& loop)
    : window(std::move(options), *this), loop(loop) {
  frames.State().waker->Bind([this] { Wake(); });
}

SdlWindow::~SdlWindow() {
  frames.State().waker->Bind(nullptr);
  Destroy();
}

std::expected<void, std::string> SdlWindow::create() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);  // files and folders dragged in from the desktop
  // The window system's own event times, by which clicks are counted.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  const float scale = displayScale();
  const auto& o = window.Options();
  sdl = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(std::lround(o.width * scale)),
                         static_cast<int>(std::lround(o.height * scale)),
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (sdl == nullptr) {
    return std::unexpected(std::string("cannot create the window: ") + SDL_GetError());
  }
  gl = SDL_GL_CreateContext(sdl);
  if (gl == nullptr) {
    return std::unexpected(std::string("cannot create an OpenGL context: ") + SDL_GetError());
  }
  SDL_GL_MakeCurrent(sdl, gl);
  SDL_GL_SetSwapInterval(1);
  frames.MakeCurrent();
  frames.State().scale = scale;
  frames.State().textures = this;
  frames.State().setPrimary = [](const std::string& text) {
    SDL_SetPrimarySelectionText(text.c_str());
  };
  frames.State().requestAttention = [this] {
    if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) == 0) {
      SDL_FlashWindow(sdl, SDL_FLASH_UNTIL_FOCUSED);
    }
  };
  frames.State().getPrimary = [] {
    char* text = SDL_GetPrimarySelectionText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
  };
  ImGui_ImplSDL2_InitForOpenGL(sdl, gl);
  ImGui_ImplOpenGL3_Init("#version 130");
  backendsReady = true;
  SDL_StopTextInput();  // SDL starts with it on; followTextInput turns it on when needed
  return {};
}

void SdlWindow::Raise() {
  if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED) != 0) {
    SDL_RestoreWindow(sdl);
  }
  SDL_RaiseWindow(sdl);
}

std::string SdlWindow::ParentHandle() const {
  return NativeParentHandle(sdl);
}

void SdlWindow::Destroy() {
  if (backendsReady) {
    frames.MakeCurrent();
    SDL_GL_MakeCurrent(sdl, gl);
    releaseTextures();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    backendsReady = false;
  }
  if (gl != nullptr) {
    SDL_GL_DeleteContext(gl);
    gl = nullptr;
  }
  if (sdl != nullptr) {
    SDL_DestroyWindow(sdl);
    sdl = nullptr;
  }
}

void SdlWindow::HandleEvent(const SDL_Event& event) {
  if (sdl == nullptr) {
    return;
  }
  if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(sdl)) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        if (!questionOpen) {
          window.RequestClose();
        }
        return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        window.NotifyFocus(true);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        window.NotifyFocus(false);
        break;
      default:
        break;
    }
    frameWanted = true;
  }
  if (sdl == nullptr) {
    return;
  }
  if (event.type == SDL_DROPFILE) {
    noteDrop(event.drop);
    return;
  }
  if (event.type == SDL_SYSWMEVENT) {
    // SDL stamps a press when it reads it, which a busy machine may do frames after the press
    // before it; the window system stamped it when it happened.
    if (std::optional<double> at = SystemPressTime(event.syswm)) {
      systemPressAt = at;
    }
    return;
  }
  // The question open over the window answers first, as a modal box would.
  if (questionOpen && isInput(event.type)) {
    return;
  }
  frames.MakeCurrent();
  forwardInput(event);
  if (isInput(event.type)) {
    frameWanted = true;
  }
}

void SdlWindow::noteDrop(const SDL_DropEvent& drop) {
  std::unique_ptr<char, decltype(&SDL_free)> path(drop.file, SDL_free);
  if (drop.windowID != SDL_GetWindowID(sdl) || path == nullptr) {
    return;
  }
  // Motion events stop while the desktop drags, so the pointer is asked for directly.
  int x = 0;
  int y = 0;
  int left = 0;
  int top = 0;
  SDL_GetGlobalMouseState(&x, &y);
  SDL_GetWindowPosition(sdl, &left, &top);
  const float scale = frames.State().scale;
  if (!dropped) {
    dropped.emplace();
  }
  dropped->paths.emplace_back(path.get());
  dropped->at = {static_cast<float>(x - left) / scale, static_cast<float>(y - top) / scale};
  frameWanted = true;
}

void SdlWindow::forwardInput(const SDL_Event& event) {
  if (!strokes.Record(event)) {
    return;
  }
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    pressedAt =
        std::exchange(systemPressAt, std::nullopt).value_or(event.button.timestamp / 1000.0);
  }
  ImGui_ImplSDL2_ProcessEvent(&event);
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    // The backend reads the modifiers SDL holds now, which may already include events still
    // queued for a later frame; the event's own are the ones held when it happened.
    const unsigned mods = ModsOf(event.key.keysym.mod);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = (mods & ModCtrl) != 0;
    io.KeyShift = (mods & ModShift) != 0;
    io.KeyAlt = (mods & ModAlt) != 0;
    io.KeySuper = (mods & ModSuper) != 0;
  }
}

Clock::time_point SdlWindow::NextFrameAt() const {
  if (sdl == nullptr) {
    return Clock::time_point::max();
  }
  if (frameWanted) {
    return lastFrameStart + kFrameInterval;
  }
  return std::min(pacedAt, timerAt);
}

void SdlWindow::Draw() {
  if (sdl == nullptr) {
    return;
  }
  window.FrameStarted();
  drawFrame();
  window.FrameEnded();
}

void SdlWindow::drawFrame() {
  const Clock::time_point start = Clock::now();
  lastFrameStart = start;
  frameWanted = false;
  pacedAt = timerAt = Clock::time_point::max();
  frames.State().strokes = strokes.Take();
  frames.State().pressedAt = std::exchange(pressedAt, -1.0);
  frames.State().dropped = std::exchange(dropped, std::nullopt);
  SDL_GL_MakeCurrent(sdl, gl);
  const auto& content = window.Options().content;
  FrameResult result = frames.Build(*this, [&](Frame& f) {
    if (content) {
      content(f);
    }
  });
  followTextInput();
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(sdl, &width, &height);
  glViewport(0, 0, width, height);
  ImVec4 clear = ToVec4(frames.State().theme.Background);
  glClearColor(clear.x, clear.y, clear.z, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(sdl);
  ++presented;
  if (presented == 1) {
    // Start-up leaves megabytes of freed scratch memory (inflated and decoded data, font
    // building) in the allocator; hand it back to the system.
    malloc_trim(0);
  }
  if (tracing()) {
    std::fprintf(stderr, "frame %llu presented\n", static_cast<unsigned long long>(presented));
  }

  if (result.again) {
    pacedAt = start + kFrameInterval;
  }
  if (std::isfinite(result.wakeIn)) {
    timerAt = start + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(std::max(result.wakeIn, 0.0)));
  }
}

void SdlWindow::followTextInput() {
  const std::optional<Rect>& wanted = frames.State().textInput;
  if (wanted == textInputShown) {
    return;
  }
  if (!wanted) {
    SDL_StopTextInput();
  } else {
    SDL_Rect r{static_cast<int>(wanted->min.x), static_cast<int>(wanted->min.y),
               static_cast<int>(wanted->Width()), static_cast<int>(wanted->Height())};
    SDL_SetTextInputRect(&r);
    SDL_StartTextInput();
  }
  textInputShown = wanted;
}

void SdlWindow::PrepareInput(bool) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The backend reads the pointer from the desktop-wide state, which some X servers update only
  // on clicks, not on motion: over the window, the position its own motion events gave is exact.
  // Outside it (a drag that left the window) the backend's reading stays.
  if (SDL_GetMouseFocus() == sdl) {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    ImGui::GetIO().MousePos = {static_cast<float>(x), static_cast<float>(y)};
  }
}

void SdlWindow::FontsRebuilt() {
  if (!backendsReady) {
    return;
  }
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (tracing()) {
    std::fprintf(stderr, "glyph atlas %dx%d, %d fonts\n", atlas.TexWidth, atlas.TexHeight,
                 frames.Atlas().BakedFontCount());
  }
  atlas.ClearTexData();
}

ImTextureID SdlWindow::Texture(const Image& image, int pixelWidth, int pixelHeight) {
  if (pixelWidth <= 0 || pixelHeight <= 0) {
    return nullptr;
  }
  auto key = std::make_tuple(image.Key(), pixelWidth, pixelHeight);
  if (auto it = textures.find(key); it != textures.end()) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it->second));
  }
  std::vector<std::uint8_t> pixels = image.Resized(pixelWidth, pixelHeight);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixelWidth, pixelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  textures.emplace(key, id);
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id));
}

void SdlWindow::releaseTextures() {
  for (auto& [key, id] : textures) {
    GLuint name = id;
    glDeleteTextures(1, &name);
  }
  textures.clear();
}

std::expected<void, std::string> SdlWindow::SetIcon(const Image& icon) {
  if (sdl == nullptr) {
    return std::unexpected("the window is closed");
  }
  // Window managers want a modest bitmap; a full-size logo would be megabytes per X property.
  int side = std::min({kIconPixels, icon.Width(), icon.Height()});
  std::vector<std::uint8_t> resized;
  const std::uint8_t* pixels = icon.Pixels().data();
  if (side != icon.Width() || side != icon.Height()) {
    resized = icon.Resized(side, side);
    pixels = resized.data();
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(pixels), side, side, 32, side * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) {
    return std::unexpected(SDL_GetError());
  }
  SDL_SetWindowIcon(sdl, surface);
  SDL_FreeSurface(surface);
  return {};
}

std::expected<int, std::string> SdlWindow::ShowMessageBox(const MessageBox& box) {
  // SDL draws its box with the X server's own fonts, which rarely cover Chinese: a question goes
  // to the desktop's box first.
  if (askableOnDesktop(box)) {
    auto [question, buttonOf] = desktopQuestionOf(box, ParentHandle());
    if (auto answer = platform::AskDesktopQuestion(question)) {
      return buttonOf.at(static_cast<size_t>(*answer));
    }
  }
  return showSdlBox(box);
}

void SdlWindow::AskMessageBox(const MessageBox& box, MessageBoxAnswer done) {
  if (questionOpen) {
    done(std::unexpected("another question is open"));
    return;
  }
  if (!askableOnDesktop(box)) {
    done(showSdlBox(box));
    return;
  }
  questionOpen = true;
  auto [asked, buttonOf] = desktopQuestionOf(box, ParentHandle());
  question = std::jthread([this, asked, buttonOf, box, done](std::stop_token stop) {
    std::optional<int> answer = platform::AskDesktopQuestion(asked, stop);
    if (stop.stop_requested()) {
      return;
    }
    loop.Post([this, answer, buttonOf, box, done] {
      questionOpen = false;
      frameWanted = true;
      // Without the desktop's box the question is asked in SDL's, as ShowMessageBox does.
      done(answer ? std::expected<int, std::string>(buttonOf.at(static_cast<size_t>(*answer)))
                  : showSdlBox(box));
    });
  });
}

std::expected<int, std::string> SdlWindow::showSdlBox(const MessageBox& box) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    Uint32 flags = 0;
    if (static_cast<int>(i) == box.defaultButton) {
      flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    if (static_cast<int>(i) == box.cancelButton) {
      flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    buttons.push_back({flags, static_cast<int>(i), box.buttons[i].c_str()});
  }
  std::string text = box.detail.empty() ? box.message : box.message + "\n\n" + box.detail;
  SDL_MessageBoxData data{};
  data.flags = sdlKind(box.kind) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.window = sdl;
  data.title = box.title.c_str();
  data.message = text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int chosen = -1;
  if (SDL_ShowMessageBox(&data, &chosen) != 0) {
    return std::unexpected(SDL_GetError());
  }
  // Closing the box without a button counts as the cancel button.
  return chosen >= 0 ? chosen : box.cancelButton;
}

}  // namespace corvane::toolkit
