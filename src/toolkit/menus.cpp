/*
 * Builds menus as Dear ImGui popups whose contents are laid out by the toolkit. ContextMenu and
 * ClickMenu differ just in the click that opens them and the position they pass to menuWindow,
 * which must be reached every frame for an open menu to stay on screen. The popup's name is hashed
 * from the owner's id, so that id has to hold while the menu is open.
 */
#include "toolkit/menus.h"

#include <imgui_internal.h>

#include <cstdio>

#include "toolkit/frame_state.h"
#include "toolkit/icons.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/layer_px.h"
#include "toolkit/text.h"

namespace corvane::toolkit {
namespace {

constexpr ImGuiWindowFlags kMenuFlags = ImGuiWindowFlags_NoDecoration |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoBackground;

constexpr float kMenuMinWidth = 160;
constexpr float kItemHeight = 28;

void menuWindow(Frame& f, ElementId owner, bool openNow, Vec2 at, Body items) {
  FrameState& st = f.State();
  const ElementId layer = ImHashStr("menu", 0, owner);
  char name[24];
  std::snprintf(name, sizeof name, "##menu%08x", layer);
  if (openNow) {
    ImGui::OpenPopup(name);
  }
  if (!ImGui::IsPopupOpen(name)) {
    return;
  }
  // The position counts only in the frame the popup appears; a context menu passes the current
  // pointer position every frame and would otherwise follow it.
  ImGui::SetNextWindowPos(ToIm(at * st.scale), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ToIm(LayerSize(st, layer)));
  if (!ImGui::BeginPopup(name, kMenuFlags)) {
    return;
  }
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const Theme& t = st.theme;
  Style box;
  box.minWidth = kMenuMinWidth;
  box.padding = Edges::All(4);
  box.gap = 1;
  box.background = t.Surface;
  box.border = t.Border;
  box.borderWidth = 1;
  box.radius = t.Radius;
  box.shadow = {Color::Hex(0x000000, 0x1F), {0, 4}, 12, 0};
  box.align = Align::Stretch;
  // Replaces the window's clip with the whole display, so that the shadow can fall outside the
  // popup.
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  LayerContent(f, layer, box, items);
  ImGui::PopClipRect();
  ImGui::EndPopup();
}

}  // namespace

// The element must be built with `clickable` set, or RightClicked stays false. The pointer is
// divided by the scale because menuWindow multiplies it back.
void ContextMenu(Frame& f, const Element& element, Body items) {
  menuWindow(f, element.Id, element.RightClicked,
             FromIm(ImGui::GetIO().MousePos) * (1 / f.State().scale), items);
}

void ClickMenu(Frame& f, const Element& element, Body items) {
  menuWindow(f, element.Id, element.Clicked, {element.Bounds.min.x, element.Bounds.max.y + 4},
             items);
}

// Call it from a menu's body, since choosing it closes the popup being built. A disabled item is
// not clickable, so it never returns true.
bool MenuItem(Frame& f, std::string_view label, const MenuItemStyle& style) {
  const Theme& t = f.CurrentTheme();
  Style row;
  row.height = kItemHeight;
  row.padding = Edges::Symmetric(0, 10);
  row.gap = 8;
  row.align = Align::Center;
  row.radius = t.Radius - 2;
  row.key = style.key;
  row.clickable = style.enabled;
  row.hoverBackground = style.enabled ? t.SurfaceHover : kTransparent;
  row.pressedBackground = style.enabled ? t.SurfacePressed : kTransparent;
  Color colour = !style.enabled ? t.TextMuted : style.danger ? t.Danger : t.Text;
  Element item = Row(f, row, [&](const Element&) {
    if (style.icon != nullptr) {
      IconView(f, *style.icon, {14, 14}, colour);
    }
    Text(f, label, {.size = 12.5f, .color = colour});
    if (!style.shortcut.empty()) {
      // The growing box pushes the shortcut to the right edge and, with the row's gaps, keeps at
      // least 8 + 12 + 8 = 28 units after the label.
      Box(f, {.width = 12, .grow = 1});
      Text(f, style.shortcut, {.size = 11.5f, .color = t.TextMuted});
    }
  });
  if (item.Clicked) {
    ImGui::CloseCurrentPopup();
  }
  return item.Clicked;
}

void MenuSeparator(Frame& f) {
  Style rule;
  rule.height = 1;
  rule.background = f.CurrentTheme().Border;
  rule.padding = Edges::Symmetric(0, 0);
  Style around;
  around.padding = Edges::Symmetric(3, 0);
  around.align = Align::Stretch;
  // The rule has no width of its own; it is the column's Stretch that makes it span the menu.
  Column(f, around, [&](const Element&) { Box(f, rule); });
}

}  // namespace corvane::toolkit
