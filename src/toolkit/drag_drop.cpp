/*
 * Carries one drag at a time in the frame state, from the press on its source to the release of
 * the left button. DragSource starts it and draws the preview, Dragged and DroppedOn let targets
 * read it, and EndFrameDrag clears it.
 */
#include "toolkit/drag_drop.h"

#include <imgui_internal.h>

#include <cstdio>

#include "toolkit/drag_drop_px.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/layer_px.h"

namespace corvane::toolkit {
namespace {

constexpr ImGuiWindowFlags kPreviewFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

void drawPreview(Frame& f, ElementId source, Body preview) {
  FrameState& st = f.State();
  const ElementId layer = ImHashStr("drag-preview", 0, source);
  char name[24];
  // ImGui tells windows apart by name, so the id gives each source's preview its own window.
  std::snprintf(name, sizeof name, "##drag%08x", layer);
  Vec2 at = FromIm(ImGui::GetIO().MousePos) + Vec2{12, 12} * st.scale;
  ImGui::SetNextWindowPos(ToIm(at));
  ImGui::SetNextWindowSize(ToIm(LayerSize(st, layer)));
  ImGui::Begin(name, nullptr, kPreviewFlags);
  LayerContent(f, layer, {}, preview);
  ImGui::End();
}

}  // namespace

namespace detail {

void DragSource(Frame& f, const Element& source, std::any payload, Body preview) {
  FrameState& st = f.State();
  DragState& drag = st.drag;
  // The active check keeps a second source from replacing a payload already under way.
  if (!drag.active && source.Pressed && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
    drag.active = true;
    drag.source = source.Id;
    drag.payload = std::move(payload);
  }
  if (drag.active && drag.source == source.Id) {
    drawPreview(f, source.Id, preview);
    f.RequestFrame();
  }
}

const std::any* Dragged(Frame& f) {
  const DragState& drag = f.State().drag;
  return drag.active ? &drag.payload : nullptr;
}

bool DroppedOn(Frame& f, const Element& target) {
  // IsMouseReleased holds for the one frame in which the button goes up, so a drop is reported
  // once.
  return f.State().drag.active && target.Hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
}

}  // namespace detail

void EndFrameDrag(FrameState& st) {
  if (st.drag.active && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    st.drag = {};
  }
}

}  // namespace corvane::toolkit
