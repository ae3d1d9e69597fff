/*
 * Builds a window's frames without a display, driven by simulated input and a simulated clock. The
 * input methods change the Backend's state and, except for Feed, run frames through Step, which
 * has the FrameHost pull that state in and build the content. The Find and Texts queries then read
 * what the last frame recorded, so a frame must have been built first. Time passes only through
 * Step and Wait, which makes delays and animations repeatable. Message boxes are logged and
 * answered by the driver in place of a user.
 */
#include "toolkit/frame_driver.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolkit/frame_host.h"
#include "toolkit/image.h"
#include "toolkit/key_strokes.h"

namespace corvane::toolkit {
namespace {

// A drag is spread over several frames so the content sees the pointer travel rather than jump to
// its target.
constexpr int kDragSteps = 6;

// Each cross product tells on which side of an edge the point lies. Mixed signs mean outside; a
// zero counts for neither sign, so points on an edge are inside. Either winding order works.
bool insideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto side = [](Vec2 p1, Vec2 p2, Vec2 p3) {
    return (p1.x - p3.x) * (p2.y - p3.y) - (p2.x - p3.x) * (p1.y - p3.y);
  };
  float d1 = side(p, a, b);
  float d2 = side(p, b, c);
  float d3 = side(p, c, a);
  bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

void mapKeys(ImGuiIO& io) {
  const std::pair<ImGuiKey, Key> map[] = {
      {ImGuiKey_Tab, Key::Tab},
      {ImGuiKey_LeftArrow, Key::Left},
      {ImGuiKey_RightArrow, Key::Right},
      {ImGuiKey_UpArrow, Key::Up},
      {ImGuiKey_DownArrow, Key::Down},
      {ImGuiKey_PageUp, Key::PageUp},
      {ImGuiKey_PageDown, Key::PageDown},
      {ImGuiKey_Home, Key::Home},
      {ImGuiKey_End, Key::End},
      {ImGuiKey_Insert, Key::Insert},
      {ImGuiKey_Delete, Key::Delete},
      {ImGuiKey_Backspace, Key::Backspace},
      {ImGuiKey_Space, Key::Space},
      {ImGuiKey_Enter, Key::Enter},
      {ImGuiKey_Escape, Key::Escape},
      {ImGuiKey_KeyPadEnter, Key::KeypadEnter},
      {ImGuiKey_A, Key::A},
      {ImGuiKey_C, Key::C},
      {ImGuiKey_V, Key::V},
      {ImGuiKey_X, Key::X},
      {ImGuiKey_Y, Key::Y},
      {ImGuiKey_Z, Key::Z},
  };
  for (auto [imgui, key] : map) {
    // KeyMap holds positions in KeysDown, which is copied from `keys`. Press fills that array by
    // Key and Feed by SDL scancode, so the two numberings have to agree.
    io.KeyMap[imgui] = static_cast<int>(key);
  }
}

}  // namespace

// The driver's input state, handed to Dear ImGui before each frame.
class FrameDriver::Backend : public FrameBackend {
 public:
  Vec2 size;
  Vec2 mouse{-1, -1};
  bool buttons[3] = {false, false, false};
  bool keys[512] = {};
  unsigned mods = ModNone;
  unsigned held = ModNone;  // modifiers kept down between gestures
  std::string typed;
  float wheel = 0;
  double delta = 1.0 / 60;
  StrokeRecorder strokes;
  int atlasBuilds = 0;
  double clock = 0;        // the frames' time so far, in seconds
  double fedPressAt = -1;  // the own time of a press handed over as an event
  bool wasDown[3] = {false, false, false};

  // When a button went down since the last frame: at the time its event gave, or now.
  double TakePressTime() {
    bool pressed = false;
    for (int i = 0; i < 3; ++i) {
      // Only a change from up to down counts as a press; a button held over several frames reports
      // its time once.
      pressed = pressed || (buttons[i] && !wasDown[i]);
      wasDown[i] = buttons[i];
    }
    // Taken even when no press is reported, so an old event time cannot attach itself to a later
    // press.
    const double fed = std::exchange(fedPressAt, -1.0);
    if (!pressed) {
      return -1;
    }
    return fed >= 0 ? fed : clock;
  }

  void PrepareInput(bool firstPass) override {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {size.x, size.y};
    io.DeltaTime = static_cast<float>(delta);
    io.MousePos = {mouse.x, mouse.y};
    for (int i = 0; i < 3; ++i) {
      io.MouseDown[i] = buttons[i];
    }
    std::copy(std::begin(keys), std::end(keys), std::begin(io.KeysDown));
    io.KeyCtrl = (mods & ModCtrl) != 0;
    io.KeyShift = (mods & ModShift) != 0;
    io.KeyAlt = (mods & ModAlt) != 0;
    io.KeySuper = (mods & ModSuper) != 0;
    // Wheel and text are one-time input: a further pass over the same frame must not scroll or
    // type again. Buttons, keys and modifiers are states and are given to each pass.
    io.MouseWheel = firstPass ? wheel : 0;
    wheel = 0;
    if (firstPass && !typed.empty()) {
      io.AddInputCharactersUTF8(typed.c_str());
      typed.clear();
    }
  }
  void FontsRebuilt() override { ++atlasBuilds; }
};

int FrameDriver::AtlasBuilds() const {
  return backend->atlasBuilds;
}

FrameDriver::FrameDriver(Vec2 size)
    : host(std::make_unique<FrameHost>()), backend(std::make_unique<Backend>()) {
  backend->size = size;
  mapKeys(ImGui::GetIO());
  // As the window's renderer does, so a frame may hold more than 64K vertices (four full
  // terminals do); nothing is drawn here, so any split of a list is fine.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // Looks up `content` at every frame, so SetContent can replace it after the window exists, and
  // frames stay empty until it is set.
  auto run = [this](Frame& f) {
    if (content) {
      content(f);
    }
  };
  window = std::make_unique<toolkit::Window>(WindowOptions{"", size.x, size.y, run},
                                             static_cast<WindowHost&>(*this));
  host->State().waker->Bind([this] { Wake(); });
}

FrameDriver::~FrameDriver() {
  // The waker is shared and may outlive the driver, so the callback that captured `this` has to be
  // removed.
  host->State().waker->Bind(nullptr);
}

void FrameDriver::SetContent(std::function<void(Frame&)> fn) {
  content = std::move(fn);
}

void FrameDriver::Step(double seconds) {
  // Adds the time Wait let pass without a frame. The small floor keeps the delta above zero, as
  // Dear ImGui requires, even for Step(0).
  backend->delta = std::max(seconds + idle, 1e-4);
  backend->clock += backend->delta;
  idle = 0;
  // Cleared before the build, so a wake-up that comes during this frame still asks for the next
  // one.
  wakeRequested = false;
  host->State().recording = true;
  host->State().strokes = backend->strokes.Take();
  host->State().pressedAt = backend->TakePressTime();
  window->FrameStarted();
  FrameResult result = host->Build(*backend, [this](Frame& f) { window->Options().content(f); });
  lastAgain = result.again;
  wakeIn = result.wakeIn;
  ++framesBuilt;
  window->FrameEnded();
}

// Runs frames while one is requested, counting each as 1/60 second. The limit ends an animation
// that never settles: 0.06 allows at most four frames.
void FrameDriver::Settle(double seconds) {
  for (double spent = 0; spent < seconds && FrameRequested(); spent += 1.0 / 60) {
    Step();
  }
}

// Plays `seconds` of simulated time, building a frame only when one is due: at once after a
// wake-up, after 1/60 second when the last frame asked for another, else after `wakeIn`. Time left
// over goes into `idle` and counts toward the next frame. With continuous requests, Wait(0.04)
// builds two frames and keeps about 0.007; the next frame is then due in 0.01, and Step adds the
// idle part back for a full 1/60.
void FrameDriver::Wait(double seconds) {
  double left = seconds;
  while (true) {
    double due = wakeRequested ? 0 : lastAgain ? 1.0 / 60 : wakeIn;
    double next = std::max(due - idle, 0.0);
    if (next > left) {
      idle += left;
      return;
    }
    left -= next;
    Step(next);
  }
}

void FrameDriver::MoveMouse(Vec2 p) {
  backend->mouse = p;
  Step();
}

// The move gets a frame of its own, so the target is already hovered when the button goes down.
// Press and release need separate frames too, since a change within one frame would go unseen.
void FrameDriver::Click(Vec2 p) {
  MoveMouse(p);
  backend->buttons[0] = true;
  Step();
  backend->buttons[0] = false;
  Step();
}

// Unlike Click, the pointer arrives and presses in the same frame, with no hover frame before it.
void FrameDriver::Tap(Vec2 p) {
  backend->mouse = p;
  backend->buttons[0] = true;
  Step();
  backend->buttons[0] = false;
  Step();
}

void FrameDriver::DoubleClick(Vec2 p) {
  Click(p);
  // The second press follows in the very next frame at the same spot, so it falls close to the
  // first in both time and place.
  backend->buttons[0] = true;
  Step();
  backend->buttons[0] = false;
  Step();
}

void FrameDriver::MiddleClick(Vec2 p) {
  MoveMouse(p);
  backend->buttons[2] = true;
  Step();
  backend->buttons[2] = false;
  Step();
}

void FrameDriver::HoldModifiers(unsigned mods) {
  // `held` is what Press goes back to after its own modifiers, so these stay down until the next
  // call changes them.
  backend->held = mods;
  backend->mods = mods;
  Step();
}

void FrameDriver::RightClick(Vec2 p) {
  MoveMouse(p);
  backend->buttons[1] = true;
  Step();
  backend->buttons[1] = false;
  Step();
}

void FrameDriver::Drag(Vec2 from, Vec2 to) {
  MoveMouse(from);
  backend->buttons[0] = true;
  Step();
  for (int i = 1; i <= kDragSteps; ++i) {
    // From x = 0 to x = 60 the pointer stops at 10, 20 and so on up to 60, one frame each. The
    // button is released in a frame after that, with the pointer already at the target.
    MoveMouse(from + (to - from) * (static_cast<float>(i) / kDragSteps));
  }
  backend->buttons[0] = false;
  Step();
}

// Leaves the button down so that other calls can run in between; ReleaseMouse ends the gesture.
void FrameDriver::HoldMouse(Vec2 p) {
  MoveMouse(p);
  backend->buttons[0] = true;
  Step();
}

void FrameDriver::ReleaseMouse() {
  backend->buttons[0] = false;
  Step();
}

void FrameDriver::Scroll(Vec2 at, float lines) {
  MoveMouse(at);
  // Dear ImGui scrolls up for a positive wheel, so the sign is flipped to make positive `lines`
  // scroll down. PrepareInput resets the wheel once it has been used.
  backend->wheel = -lines;
  Step();
}

// The key is reported twice, as a stroke and as a key state, because the frame receives both. The
// second frame shows it released, so pressing the same key again is a new press. `mods` replaces
// the held modifiers during the first frame only.
void FrameDriver::Press(Key key, unsigned mods) {
  backend->strokes.Push(KeyStroke::Pressed(key, mods));
  backend->mods = mods;
  backend->keys[static_cast<int>(key)] = true;
  Step();
  backend->keys[static_cast<int>(key)] = false;
  backend->mods = backend->held;
  Step();
}

void FrameDriver::DropFiles(Vec2 at, std::vector<std::string> paths) {
  MoveMouse(at);
  // The drop is visible to exactly one frame; left in place, it would be handled again in the
  // next.
  host->State().dropped = DroppedFiles{std::move(paths), at};
  Step();
  host->State().dropped.reset();
}

void FrameDriver::Type(std::string_view text) {
  // Goes in both as a stroke and as Dear ImGui text input, without any key going down.
  backend->strokes.Push(KeyStroke::Typed(std::string(text)));
  backend->typed.append(text);
  Step();
}

// Takes a real SDL event but builds no frame, so several events can gather before the caller's
// next Step. An event the recorder turns down changes no input state here.
void FrameDriver::Feed(const SDL_Event& event) {
  if (!backend->strokes.Record(event)) {
    return;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      backend->keys[event.key.keysym.scancode] = event.type == SDL_KEYDOWN;
      backend->mods = ModsOf(event.key.keysym.mod);
      break;
    case SDL_TEXTINPUT:
      backend->typed.append(event.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      feedButton(event.button);
      break;
    default:
      break;
  }
}

void FrameDriver::feedButton(const SDL_MouseButtonEvent& event) {
  // Dear ImGui numbers the buttons left, right, middle.
  const int button = event.button == SDL_BUTTON_LEFT ? 0 : event.button == SDL_BUTTON_RIGHT ? 1 : 2;
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  backend->buttons[button] = down;
  backend->mouse = {static_cast<float>(event.x), static_cast<float>(event.y)};
  if (down) {
    // SDL stamps events in milliseconds, so 1500 becomes 1.5 seconds. TakePressTime reports this
    // in place of the simulated clock.
    backend->fedPressAt = event.timestamp / 1000.0;
  }
}

// Clicks the centre of the bounds from the last frame. When the key is not found, no frame runs
// and the result is false.
bool FrameDriver::ClickOn(std::string_view key) {
  auto r = Find(key);
  if (r) {
    Click(r->Center());
  }
  return r.has_value();
}

bool FrameDriver::ClickText(std::string_view text) {
  auto r = FindText(text);
  if (r) {
    Click(r->Center());
  }
  return r.has_value();
}

// Bounds are in units, not pixels, so they can be passed straight to the mouse methods. If a key
// was recorded twice, the first one wins.
std::optional<Rect> FrameDriver::Find(std::string_view key) const {
  for (const auto& k : host->State().keyed) {
    if (k.label == key) {
      return k.bounds;
    }
  }
  return std::nullopt;
}

std::optional<Rect> FrameDriver::FindNamed(std::string_view accessibleName) const {
  for (const auto& n : host->State().named) {
    if (n.label == accessibleName) {
      return n.bounds;
    }
  }
  return std::nullopt;
}

std::optional<Rect> FrameDriver::FindText(std::string_view text) const {
  for (const auto& t : host->State().texts) {
    if (t.label == text) {
      return t.bounds;
    }
  }
  return std::nullopt;
}

std::vector<Rect> FrameDriver::FindTexts(std::string_view text) const {
  std::vector<Rect> found;
  for (const auto& t : host->State().texts) {
    if (t.label == text) {
      found.push_back(t.bounds);
    }
  }
  return found;
}

std::vector<std::string> FrameDriver::Texts() const {
  std::vector<std::string> out;
  for (const auto& t : host->State().texts) {
    out.push_back(t.label);
  }
  return out;
}

std::vector<std::string> FrameDriver::TextsMissingGlyphs() const {
  std::vector<std::string> out;
  for (const auto& t : host->State().texts) {
    // `complete` was stored with the text when it was recorded, so this reflects the last built
    // frame.
    if (!t.complete) {
      out.push_back(t.label);
    }
  }
  return out;
}

// Searches the last frame's triangles for one that has exactly this colour at all three corners
// and touches the rectangle. Draw order and clip rectangles play no part in the answer.
bool FrameDriver::Paints(Rect r, Color c) const {
  // Draw data belongs to the current Dear ImGui context, so this driver's must be selected first.
  host->MakeCurrent();
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) {
    return false;
  }
  const float s = host->State().scale;
  const Rect px{r.min * s, r.max * s};
  // A large fill may have no corner inside the rectangle. Testing the rectangle's centre and
  // corners against the triangle finds it anyway.
  const Vec2 probes[] = {px.Center(), px.min, {px.max.x, px.min.y}, {px.min.x, px.max.y}, px.max};
  const ImU32 want = c.Packed();
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    for (int t = 0; t + 2 < list->IdxBuffer.Size; t += 3) {
      const ImDrawVert* v[3];
      for (int k = 0; k < 3; ++k) {
        v[k] = &list->VtxBuffer[list->IdxBuffer[t + k]];
      }
      if (v[0]->col != want || v[1]->col != want || v[2]->col != want) {
        continue;
      }
      const Vec2 a{v[0]->pos.x, v[0]->pos.y};
      const Vec2 b{v[1]->pos.x, v[1]->pos.y};
      const Vec2 d{v[2]->pos.x, v[2]->pos.y};
      if (px.Contains(a) || px.Contains(b) || px.Contains(d) ||
          std::ranges::any_of(probes, [&](Vec2 p) { return insideTriangle(p, a, b, d); })) {
        return true;
      }
    }
  }
  return false;
}

std::string FrameDriver::Clipboard() {
  host->MakeCurrent();
  const char* text = ImGui::GetClipboardText();
  return text != nullptr ? text : "";
}

std::string FrameDriver::PrimarySelection() const {
  return host->State().ownPrimary;
}

void FrameDriver::SetPrimarySelection(std::string text) {
  host->State().ownPrimary = std::move(text);
}

int FrameDriver::AttentionRequests() const {
  return host->State().attentionRequests;
}

std::expected<int, std::string> FrameDriver::ShowMessageBox(const MessageBox& box) {
  // Logged before the check for an answer, so a box that ends in an error still shows up in
  // `shown`.
  shown.push_back(box);
  if (!answer) {
    return std::unexpected("no message box in headless frames");
  }
  return answer(box);
}

// Answers at once through ShowMessageBox unless questions are to stay open. Then one callback is
// kept until AnswerOpenQuestion, and a second question meanwhile gets an error and is not logged.
void FrameDriver::AskMessageBox(const MessageBox& box, MessageBoxAnswer done) {
  if (!keepQuestionsOpen) {
    done(ShowMessageBox(box));
    return;
  }
  if (openQuestion) {
    done(std::unexpected("another question is open"));
    return;
  }
  shown.push_back(box);
  openQuestion = std::move(done);
}

bool FrameDriver::AnswerOpenQuestion(std::expected<int, std::string> chosen) {
  if (!openQuestion) {
    return false;
  }
  // Emptied before the call, so `done` can ask the next question without being told that one is
  // still open.
  MessageBoxAnswer done = std::exchange(openQuestion, nullptr);
  done(std::move(chosen));
  return true;
}

}  // namespace corvane::toolkit
