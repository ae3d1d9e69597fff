/*
 * Copies one theme into the style of the current Dear ImGui context, sizes first and then colours.
 * Each size is computed afresh from the theme and the scale, never from the style's former value,
 * so calling it again does not compound the scale.
 */
#include "toolkit/style_sync.h"

#include "toolkit/imgui_convert.h"

namespace corvane::toolkit {

void SyncImGuiStyle(const Theme& theme, float scale) {
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = {0, 0};
  // Border sizes are plain pixel counts, left out of the scaling: a 1 stays one pixel at any
  // scale.
  style.WindowBorderSize = 0;
  style.WindowRounding = 0;
  style.PopupRounding = theme.Radius * scale;
  style.PopupBorderSize = 1;
  style.FrameRounding = theme.Radius * scale;
  style.FrameBorderSize = 1;
  // At scale 1.5 this gives 12 by 9 pixels.
  style.FramePadding = {8 * scale, 6 * scale};
  style.ItemSpacing = {theme.Spacing * scale, theme.Spacing * scale};
  style.ItemInnerSpacing = {theme.Spacing * scale, theme.Spacing * scale};
  style.ScrollbarSize = theme.ScrollbarWidth * scale;
  style.ScrollbarRounding = theme.ScrollbarWidth * scale;
  style.GrabRounding = theme.Radius * scale;
  style.ChildRounding = 0;
  style.ChildBorderSize = 0;
  style.SelectableTextAlign = {0, 0.5f};

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = ToVec4(theme.Text);
  c[ImGuiCol_TextDisabled] = ToVec4(theme.TextMuted);
  // Windows and child areas paint no background of their own, so what was drawn beneath them stays
  // visible.
  c[ImGuiCol_WindowBg] = ToVec4(kTransparent);
  c[ImGuiCol_ChildBg] = ToVec4(kTransparent);
  c[ImGuiCol_PopupBg] = ToVec4(theme.Surface);
  c[ImGuiCol_Border] = ToVec4(theme.Border);
  c[ImGuiCol_BorderShadow] = ToVec4(kTransparent);
  c[ImGuiCol_FrameBg] = ToVec4(theme.Surface);
  // Same colour in all three states, so hovering or pressing a frame does not change its fill.
  c[ImGuiCol_FrameBgHovered] = ToVec4(theme.Surface);
  c[ImGuiCol_FrameBgActive] = ToVec4(theme.Surface);
  c[ImGuiCol_ScrollbarBg] = ToVec4(kTransparent);
  c[ImGuiCol_ScrollbarGrab] = ToVec4(theme.Scrollbar);
  c[ImGuiCol_ScrollbarGrabHovered] = ToVec4(theme.ScrollbarHover);
  c[ImGuiCol_ScrollbarGrabActive] = ToVec4(theme.ScrollbarHover);
  c[ImGuiCol_Header] = ToVec4(theme.SurfacePressed);
  c[ImGuiCol_HeaderHovered] = ToVec4(theme.SurfaceHover);
  c[ImGuiCol_HeaderActive] = ToVec4(theme.SurfacePressed);
  c[ImGuiCol_Separator] = ToVec4(theme.Border);
  c[ImGuiCol_TextSelectedBg] = ToVec4(theme.Selection);
  c[ImGuiCol_NavHighlight] = ToVec4(theme.Focus);
  c[ImGuiCol_ModalWindowDimBg] = ToVec4(theme.Backdrop);
}

}  // namespace corvane::toolkit
