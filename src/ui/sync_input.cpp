/*
 * Decides which panes take part in synchronised typing and draws the switch and the marks that
 * control it. SyncRoleOf derives a pane's role from the shared SyncInputState, and SyncInputMark
 * turns that role into a chip whose click flips the pane's entry in leftOut. Roles are not stored,
 * so they follow the active pane by themselves.
 */
#include "ui/sync_input.h"

#include <string>

#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Style;

struct MarkLook {
  std::string_view label;
  std::string_view tooltip;
  Color background;
  Color text;
};

MarkLook markLook(SyncRole role) {
  switch (role) {
    case SyncRole::Source:
      return {"同步输入源", "在此窗格输入的按键和粘贴同时发送到其他同步窗格", palette.accentSoftBg,
              palette.accentStrongText};
    case SyncRole::Receiving:
      return {"同步输入中", "点击将此窗格排除在同步输入之外", palette.warningSoftBg,
              palette.warningText};
    default:
      return {"未同步", "点击让此窗格重新接收同步输入", Color::Hex(0x27272A),
              palette.terminalMutedText};
  }
}

}  // namespace

SyncRole SyncRoleOf(const SyncInputState& sync, int pane, int activePane, int paneCount) {
  // Pane numbers outside the layout get None, which also keeps the leftOut index in range: with
  // two panes, pane 2 has no role.
  if (!sync.on || paneCount < 2 || pane < 0 || pane >= paneCount) {
    return SyncRole::None;
  }
  // The active pane is the source even if it was left out before; its leftOut entry is kept and
  // counts again once another pane is active.
  if (pane == activePane) {
    return SyncRole::Source;
  }
  return sync.leftOut[static_cast<size_t>(pane)] ? SyncRole::LeftOut : SyncRole::Receiving;
}

void ToggleSyncInput(SyncInputState& sync) {
  // Assigning a fresh state clears leftOut as well, so no exclusion survives switching off and on.
  sync = {.on = !sync.on};
}

bool SyncInputSwitch(toolkit::Frame& f, const toolkit::Theme& t, SyncInputState& sync) {
  Style button;
  button.key = "sync_input";
  button.height = 24;
  button.padding = Edges::Symmetric(0, 8);
  button.radius = 4;
  button.gap = 5;
  button.align = Align::Center;
  button.background = sync.on ? palette.warningSoftBg : Color{};
  button.hoverBackground = sync.on ? palette.warningSoftBg : t.SurfaceHover;
  button.clickable = true;
  Element el = toolkit::Row(f, button, [&](const Element& self) {
    // While on, the warning colour wins over hovering; otherwise hovering brightens the muted
    // text.
    const Color colour = sync.on ? palette.warningText : self.Hovered ? t.Text : t.TextMuted;
    toolkit::IconView(f, Icons().iconTerminal, {13, 13}, colour);
    toolkit::Text(f, "同步输入", {.size = 11, .bold = sync.on, .color = colour});
  });
  toolkit::Tooltip(f, el,
                   sync.on ? "关闭同步输入 (Ctrl+Shift+I)"
                           : "同步输入：在当前窗格输入的内容同时发送到其他窗格 (Ctrl+Shift+I)");
  if (el.Clicked) {
    ToggleSyncInput(sync);
  }
  return el.Clicked;
}

bool SyncInputMark(toolkit::Frame& f, SyncInputState& sync, int pane, SyncRole role) {
  if (role == SyncRole::None) {
    return false;
  }
  const MarkLook look = markLook(role);
  const std::string key = "sync_mark_" + std::to_string(pane);
  Style chip;
  chip.key = key;
  chip.height = 20;
  chip.padding = Edges::Symmetric(0, 7);
  chip.radius = 10;
  chip.align = Align::Center;
  chip.background = look.background;
  // The source's mark only informs; without clicks its leftOut entry cannot be flipped here.
  chip.clickable = role != SyncRole::Source;
  Element el = toolkit::Row(f, chip, [&](const Element&) {
    toolkit::Text(f, look.label, {.size = 10.5f, .bold = true, .color = look.text});
  });
  toolkit::Tooltip(f, el, look.tooltip);
  if (el.Clicked) {
    // The pane must be a valid leftOut index, which a role from SyncRoleOf for the same pane
    // ensures.
    bool& out = sync.leftOut[static_cast<size_t>(pane)];
    out = !out;
  }
  return el.Clicked;
}

}  // namespace corvane::ui
