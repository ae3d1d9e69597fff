/*
 * Draws the port forwards of a running session, redrawn from fresh statuses in each frame. The
 * header button flips `view.open`; the panel lists one row per status and ends with a line for
 * adding another. Rows and the add line act on `session::PortForwards` directly, while the
 * half-typed text, its kind and the last error wait in SessionForwardsView between frames. Rows
 * name their forward by its index in the status list, so that order has to be the one
 * PortForwards::SetOn counts by.
 */
#include "ui/session_forwards.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/util/text.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/marks.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using model::ForwardKind;
using session::ForwardState;
using session::ForwardStatus;
using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

constexpr float kKindSwitchWidth = 220;
// The order is that of the labels in addRow's switch, which reports a choice as an index: 0 is -L,
// 1 is -R and 2 is -D. Reordering one without the other would add forwards of the wrong kind.
constexpr std::array kKinds = {ForwardKind::Local, ForwardKind::Remote, ForwardKind::Dynamic};

// Each state is named and there is no default, so a compiler that checks switches over enums can
// point here when a state is added. Off and Waiting share the muted colour after the switch.
Color stateColour(const Theme& t, ForwardState state) {
  switch (state) {
    case ForwardState::Listening:
      return Color::Hex(0x4ADE80);
    case ForwardState::Failed:
      return t.Danger;
    case ForwardState::Starting:
      return Color::Hex(0xFBBF24);
    case ForwardState::Off:
    case ForwardState::Waiting:
      break;
  }
  return palette.terminalMutedText;
}

// What the row's button does: start one that is off, try a failed one again, else stop.
std::string_view toggleLabel(ForwardState state) {
  switch (state) {
    case ForwardState::Off:
      return "启动";
    case ForwardState::Failed:
      return "重试";
    // Waiting, Starting and Listening are all switched on, so the button turns them off.
    default:
      return "停止";
  }
}

// `index` serves twice: it makes the keys of the row and its button unique within the panel, and
// it tells SetOn which forward is meant.
void forwardRow(Frame& f, const Theme& t, const ForwardStatus& status, size_t index,
                session::PortForwards& forwards) {
  const std::string rowKey = "session_forward_" + std::to_string(index);
  Style row;
  row.key = rowKey;
  row.height = 28;
  row.padding = Edges::Symmetric(0, 2 * spacing(t));
  row.gap = 2 * spacing(t);
  row.align = Align::Center;
  row.radius = t.Radius;
  row.background = Color::Hex(0x1F1F23);
  toolkit::Row(f, row, [&](const Element&) {
    Dot(f, 6, stateColour(t, status.state));
    toolkit::Text(f, model::DescribeForward(status.forward),
                  {.size = 12, .color = Color::Hex(0xE4E4E7), .family = "monospace"});
    if (!status.saved) {
      toolkit::Text(f, "本次会话", {.size = 10.5f, .color = palette.terminalMutedText});
    }
    toolkit::Text(f, ForwardStateText(status),
                  {.size = 11, .color = stateColour(t, status.state), .shrink = true});
    toolkit::Spacer(f);
    const std::string key = "session_forward_toggle_" + std::to_string(index);
    if (terminalGhostButton(f, toggleLabel(status.state), {.key = key}).Clicked) {
      // True switches the forward on. The test must agree with toggleLabel: the start and retry
      // labels send true, the stop label sends false.
      forwards.SetOn(index,
                     status.state == ForwardState::Off || status.state == ForwardState::Failed);
      // This row was drawn from a status read before the click, so another frame is needed to show
      // the new state.
      f.RequestFrame();
    }
  });
}

// Blank input is ignored without an error. Text that does not parse stays in the field beside the
// reason, ready to be corrected. After a success the text is cleared but the kind is kept, so
// several forwards of one kind can be added in a row.
void addForward(SessionForwardsView& view, session::PortForwards& forwards) {
  // The trimmed view can point into `newSpec`, so it has to be parsed before that string is
  // cleared.
  const std::string_view spec = util::TrimSpace(view.newSpec);
  if (spec.empty()) {
    return;
  }
  auto forward = model::ParseForward(view.newKind, spec);
  if (!forward) {
    view.error = forward.error().Message();
    return;
  }
  forwards.Add(*forward);
  view.newSpec.clear();
  view.error.clear();
}

void addRow(Frame& f, const Theme& t, SessionForwardsView& view, session::PortForwards& forwards) {
  Style row;
  row.gap = 2 * spacing(t);
  row.align = Align::Center;
  toolkit::Row(f, row, [&](const Element&) {
    const int selected = static_cast<int>(std::ranges::find(kKinds, view.newKind) - kKinds.begin());
    // Stays negative unless a segment is picked in this frame. The test below relies on that to
    // leave the kind alone.
    int chosen = -1;
    // The segments share the width they are given.
    toolkit::Column(f, {.width = kKindSwitchWidth, .align = Align::Stretch}, [&](const Element&) {
      chosen = segmentedSwitch(f, t, "session_forward_kind", {"本地 -L", "远程 -R", "动态 -D"},
                               selected);
    });
    // An error belongs to the text as read for the old kind, so it goes when the kind changes,
    // just as it does when the text is edited.
    if (chosen >= 0) {
      view.newKind = kKinds[static_cast<size_t>(chosen)];
      view.error.clear();
    }
    const toolkit::InputResult typed = toolkit::TextInput(
        f, view.newSpec,
        {.placeholder = view.newKind == ForwardKind::Dynamic ? "1080" : "8080:localhost:80",
         .height = 26,
         .grow = 1,
         .key = "session_forward_spec"});
    if (typed.changed) {
      view.error.clear();
    }
    const bool clicked = terminalSecondaryButton(f, "添加", {.key = "session_forward_add"}).Clicked;
    // The field was already drawn with the old text by now, so the extra frame is what shows it
    // emptied after a forward is added.
    if (typed.submitted || clicked) {
      addForward(view, forwards);
      f.RequestFrame();
    }
  });
}

}  // namespace

std::string ForwardStateText(const ForwardStatus& status) {
  switch (status.state) {
    case ForwardState::Off:
      return "已停止";
    case ForwardState::Waiting:
      return "等待连接";
    case ForwardState::Starting:
      return "启动中…";
    case ForwardState::Failed:
      return "失败：" + status.reason;
    // Leaves the switch because its text is put together from optional parts. With a bind port of
    // 0, actual port 40123 and two connections it reads "监听中 (端口 40123) · 2 个连接".
    case ForwardState::Listening:
      break;
  }
  std::string text = "监听中";
  // Binding to port 0 lets the system pick a port, so the number that was picked is shown. A port
  // of 0 in the status means there is none to show yet.
  if (status.forward.BindPort == 0 && status.port != 0) {
    text += " (端口 " + std::to_string(status.port) + ")";
  }
  if (status.connections > 0) {
    text += " · " + std::to_string(status.connections) + " 个连接";
  }
  return text;
}

void ForwardsButton(Frame& f, SessionForwardsView& view, const session::PortForwards& forwards) {
  const std::vector<ForwardStatus> statuses = forwards.Statuses();
  const auto listening = std::ranges::count_if(
      statuses, [](const auto& status) { return status.state == ForwardState::Listening; });
  const bool failed = std::ranges::any_of(
      statuses, [](const auto& status) { return status.state == ForwardState::Failed; });
  std::string label = "端口转发";
  // Without forwards the label carries no count, rather than "0/0".
  if (!statuses.empty()) {
    label += " " + std::to_string(listening) + "/" + std::to_string(statuses.size());
  }
  Style button;
  button.height = 24;
  button.padding = Edges::Symmetric(0, 8);
  button.radius = 4;
  button.align = Align::Center;
  button.background = view.open ? Color::Hex(0x27272A) : Color{};
  button.hoverBackground = Color::Hex(0x323238);
  button.clickable = true;
  button.cursor = toolkit::Cursor::Hand;
  button.key = "session_forwards";
  Element el = toolkit::Row(f, button, [&](const Element& self) {
    // The order of the tests is the priority: a failure stays red even under the pointer, so it
    // can be noticed while the panel is closed, and hovering outranks the colour for listening
    // forwards.
    const Color text = failed          ? Color::Hex(0xF87171)
                       : self.Hovered  ? Color::Hex(0xF4F4F5)
                       : listening > 0 ? Color::Hex(0x93B4D8)
                                       : Color::Hex(0xA1A1AA);
    toolkit::Text(f, label, {.size = 11, .color = text});
  });
  toolkit::Tooltip(f, el, view.open ? "收起端口转发" : "查看和管理端口转发");
  if (el.Clicked) {
    view.open = !view.open;
  }
}

void ForwardsPanel(Frame& f, const Theme& t, SessionForwardsView& view,
                   session::PortForwards& forwards) {
  Style panel;
  panel.key = "session_forwards_panel";
  panel.padding = Edges::Symmetric(spacing(t) * 2, spacing(t) * 3);
  panel.gap = 1.5f * spacing(t);
  panel.align = Align::Stretch;
  panel.background = palette.terminalBg;
  toolkit::Column(f, panel, [&](const Element&) {
    // One snapshot serves the whole list. A click in one row changes `forwards`, but the remaining
    // rows are still drawn from the same statuses with the same indices.
    const std::vector<ForwardStatus> statuses = forwards.Statuses();
    if (statuses.empty()) {
      toolkit::Text(f, "暂无端口转发。可在主机设置中保存，或在下方为本次会话添加。",
                    {.size = 11, .color = palette.terminalMutedText, .wrap = true});
    }
    for (size_t i = 0; i < statuses.size(); ++i) {
      forwardRow(f, t, statuses[i], i, forwards);
    }
    addRow(f, t, view, forwards);
    // Drawn after addRow, so an error set by this frame's click or Enter shows at once.
    if (!view.error.empty()) {
      toolkit::Text(f, view.error,
                    {.size = 11, .color = t.Danger, .key = "session_forward_error", .wrap = true});
    }
  });
}

}  // namespace corvane::ui
