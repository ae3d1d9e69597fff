#include "toolkit/frame_host.h"

#include <imgui_internal.h>

#include <cmath>
#include <utility>

#include "toolkit/anim_px.h"
#include "toolkit/drag_drop_px.h"
#include "toolkit/style_sync.h"

namespace corvane::toolkit {
namespace {

constexpr int kMaxPasses = 5;
constexpr float kRepassSeconds = 1e-4f;
constexpr std::uint64_t kForgetAfterFrames = 600;

// Dear ImGui shows a text cursor for 0.8 s of every 1.2 s after the last keystroke.
constexpr float kBlinkShown = 0.8f;
constexpr float kBlinkPeriod = 1.2f;

// Seconds until the active text input's cursor blinks next; infinity without one.
double untilCursorBlink() {
  const ImGuiContext& g = *GImGui;
  if (!g.IO.WantTextInput || g.InputTextState.ID == 0 || g.InputTextState.ID != g.ActiveId) {
    return std::numeric_limits<double>::infinity();
  }
  float t = g.InputTextState.CursorAnim;
  if (t <= 0) {
    return kBlinkShown - t;
  }
  float phase = std::fmod(t, kBlinkPeriod);
  return (phase <= kBlinkShown ? kBlinkShown : kBlinkPeriod) - phase + 0.01;
}

// Whether this frame brought a click, a release, a key, a character or a wheel turn: what it
// changes shows only in the next frame, so such a frame always earns one more.
bool inputArrived(const FrameState& state) {
  const ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i) {
    if (io.MouseClicked[i] || io.MouseReleased[i]) {
      return true;
    }
  }
  for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k) {
    if (io.KeysDownDuration[k] == 0.0f || (!io.KeysDown[k] && io.KeysDownDurationPrev[k] >= 0)) {
      return true;
    }
  }
  return io.MouseWheel != 0 || io.MouseWheelH != 0 || !io.InputQueueCharacters.empty() ||
         !state.strokes.empty();
}

// Dear ImGui moves the keyboard to the next field on Tab. While a terminal or an editor has the
// keyboard, Tab is theirs (they read it from the strokes), so Dear ImGui never sees it go down.
void withholdTab() {
  ImGuiIO& io = ImGui::GetIO();
  const int tab = io.KeyMap[ImGuiKey_Tab];
  if (tab >= 0 && tab < IM_ARRAYSIZE(io.KeysDown)) {
    io.KeysDown[tab] = false;
  }
}

constexpr ImGuiWindowFlags kRootFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

FrameHost::FrameHost() : context(ImGui::CreateContext()) {
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  atlas = std::make_unique<GlyphAtlas>(*io.Fonts);
  state.atlas = atlas.get();
  SyncImGuiStyle(state.theme, state.scale);
}

FrameHost::~FrameHost() {
  atlas.reset();
  ImGui::DestroyContext(context);
}

void FrameHost::MakeCurrent() {
  ImGui::SetCurrentContext(context);
}

FrameResult FrameHost::Build(FrameBackend& backend, FunctionRef<void(Frame&)> content) {
  MakeCurrent();
  state.frameRequested = false;
  state.wakeAt = std::numeric_limits<double>::infinity();
  ++state.frameNumber;
  state.unstable = false;
  const bool tabToContent = std::exchange(state.keysToContent, false);
  bool deferred = false;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // Each rebuild rasterises every glyph again. While the layout still settles, the next pass
    // may note more sizes or characters: one pass more before rebuilding, once a frame, costs
    // far less than a second rebuild.
    const bool deferRebuild =
        atlas->NeedsRebuild() && state.unstable && !deferred && pass + 1 < kMaxPasses;
    deferred = deferred || deferRebuild;
    if (atlas->NeedsRebuild() && !deferRebuild) {
      atlas->Rebuild();
      backend.FontsRebuilt();
    }
    backend.PrepareInput(pass == 0);
    if (tabToContent) {
      withholdTab();
    }
    if (pass > 0) {
      ImGui::GetIO().DeltaTime = kRepassSeconds;
    }
    runPass(content, pass == 0);
    if (!state.unstable && !atlas->NeedsRebuild()) {
      break;
    }
  }
  CommitSpringMoves(state);
  if (state.unstable || atlas->NeedsRebuild()) {
    state.frameRequested = true;
  }
  forgetUnseen();
  return {state.frameRequested, std::min(state.wakeAt - state.now, untilCursorBlink())};
}

void FrameHost::runPass(FunctionRef<void(Frame&)> content, bool first) {
  ImGui::NewFrame();
  if (first && inputArrived(state)) {
    state.frameRequested = true;
  }
  state.now = ImGui::GetTime();
  state.unstable = false;
  state.keyed.clear();
  state.texts.clear();
  state.named.clear();
  state.textInput.reset();
  state.springMoves.clear();

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(display);
  ImGui::Begin("##corvane", nullptr, kRootFlags);
  Container root;
  root.inner = {{0, 0}, {display.x, display.y}};
  root.align = Align::Stretch;
  root.last = rootStats;
  state.stack.assign(1, root);
  Frame frame(state);
  content(frame);
  if (!state.stack.front().now.SameAs(rootStats)) {
    state.unstable = true;
  }
  rootStats = state.stack.front().now;
  state.stack.clear();
  ImGui::End();
  EndFrameDrag(state);
  ImGui::Render();
}

void FrameHost::forgetUnseen() {
  if (state.frameNumber % kForgetAfterFrames != 0) {
    return;
  }
  std::erase_if(state.memos, [&](const auto& entry) {
    return entry.second.seen + kForgetAfterFrames < state.frameNumber;
  });
}

}  // namespace corvane::toolkit
