/*
 * Keeps two states in step: the caller's `open` flag and Dear ImGui's own record of the popup.
 * Modal opens the popup when the flag is set, builds the dialog, and then lets Escape, an outside
 * click or the body itself clear the flag, which closes the popup in the same frame.
 */
#include "toolkit/modal.h"

#include <imgui.h>

#include <cstdio>

#include "toolkit/imgui_convert.h"
#include "toolkit/layer_px.h"

namespace corvane::toolkit {
namespace {

constexpr ImGuiWindowFlags kDialogFlags = ImGuiWindowFlags_NoDecoration |
                                          ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground;

bool dismissed(Rect dialog) {
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
    return false;  // a menu of the dialog is on top and takes the gesture
  }
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    return true;
  }
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
         !dialog.Contains(FromIm(ImGui::GetIO().MousePos));
}

}  // namespace

bool Modal(Frame& f, bool& open, const Style& style, Body body) {
  FrameState& st = f.State();
  ElementId id = st.NextId(style.key);
  char name[24];
  std::snprintf(name, sizeof name, "##modal%08x", id);
  const bool isOpen = ImGui::IsPopupOpen(name);
  // A cleared flag with the popup still open goes on, because the popup can be closed only from
  // inside its Begin and End.
  if (!open && !isOpen) {
    return false;
  }
  if (open && !isOpen) {
    ImGui::OpenPopup(name);
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize(ToIm(LayerSize(st, id)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ToVec4(st.theme.Backdrop));
  const bool shown = ImGui::BeginPopupModal(name, nullptr, kDialogFlags);
  // Popped before the early return, so the style stacks stay balanced when the dialog is not
  // shown.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  if (!shown) {
    return false;
  }
  // The dialog's shadow falls outside its window; let it.
  ImGui::PushClipRect({0, 0}, display, false);
  Element dialog = LayerContent(f, id, style, body);
  ImGui::PopClipRect();
  // Bounds are in units while the mouse position is in pixels, hence the scaling.
  if (open && dismissed(Rect{dialog.Bounds.min * st.scale, dialog.Bounds.max * st.scale})) {
    open = false;
  }
  if (!open) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  return open;
}

}  // namespace corvane::toolkit
