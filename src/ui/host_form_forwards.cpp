/*
 * Draws the port forward part of the host dialog and edits its list in place. Each frame reads
 * HostFormForwards, lays out the rows, the kind switch and the input field, and writes clicks and
 * typing straight back, so that state carries everything from one frame to the next. Typed text
 * becomes an entry through addTypedForward, which parses it by the chosen kind and refuses a
 * second listener on the same side, address and port. A refusal stays in `error` until the text or
 * the kind changes, an add succeeds or the section is reset.
 */
#include "ui/host_form_forwards.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "core/util/text.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using model::Forward;
using model::ForwardKind;
using toolkit::Align;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

// In the order of the labels in kindSwitch: a position here is the index the switch is given and
// hands back, so the two must change together.
constexpr std::array kKinds = {ForwardKind::Local, ForwardKind::Remote, ForwardKind::Dynamic};
constexpr float kRowHeight = 28;
constexpr float kRowGap = 4;
// More rows than this scroll, so that the dialog's buttons stay on screen.
constexpr size_t kRowsShown = 3;

// A dynamic forward needs just the port to listen on, as each SOCKS connection names its own
// target; the other kinds carry the target in the text.
std::string_view placeholder(ForwardKind kind) {
  return kind == ForwardKind::Dynamic ? "1080" : "8080:localhost:80";
}

std::string_view kindHint(ForwardKind kind) {
  switch (kind) {
    case ForwardKind::Local:
      return "在本机监听端口，经服务器连到目标地址";
    case ForwardKind::Remote:
      return "在服务器上监听端口，经本机连到目标地址";
    case ForwardKind::Dynamic:
      return "在本机开启 SOCKS5 代理，连接由服务器发出";
  }
  return {};
}

// Local and dynamic forwards listen on this machine, remote ones on the server.
bool sameListener(const Forward& a, const Forward& b) {
  // The side counts, not the kind: a local and a dynamic forward on the same address and port
  // clash, while a local and a remote one do not.
  const bool aHere = a.Kind != ForwardKind::Remote;
  const bool bHere = b.Kind != ForwardKind::Remote;
  return aHere == bHere && a.BindAddress == b.BindAddress && a.BindPort == b.BindPort;
}

// One forward as typed, with a button that deletes it; true when that button was clicked.
bool forwardRow(Frame& f, const Theme& t, const Forward& forward, size_t index) {
  // Keys come from the position, so after a deletion the rows below take over the keys of the rows
  // before them.
  const std::string key = "host_form_forward_" + std::to_string(index);
  const std::string deleteKey = "host_form_forward_delete_" + std::to_string(index);
  Style row;
  row.key = key;
  row.height = kRowHeight;
  row.padding = toolkit::Edges::Symmetric(0, 2 * spacing(t));
  row.align = Align::Center;
  row.background = t.SurfaceHover;
  row.radius = t.Radius;
  bool deleted = false;
  toolkit::Row(f, row, [&](const Element&) {
    toolkit::Text(f, model::DescribeForward(forward),
                  {.size = 12, .color = t.Text, .family = "monospace", .shrink = true});
    toolkit::Spacer(f);
    deleted = iconButton(f, t, Icons().iconClose, "删除此转发", deleteKey).Clicked;
  });
  return deleted;
}

void forwardRows(Frame& f, const Theme& t, HostFormForwards& forwards) {
  if (forwards.list.empty()) {
    toolkit::Text(f, "暂无端口转发",
                  {.size = 12, .color = t.TextMuted, .key = "host_form_forwards_empty"});
    return;
  }
  // Noted while drawing and erased afterwards: erasing inside the loop would move the next forward
  // into slot i, and this frame would skip it.
  std::optional<size_t> deleted;
  auto rows = [&](const Element&) {
    for (size_t i = 0; i < forwards.list.size(); ++i) {
      if (forwardRow(f, t, forwards.list[i], i)) {
        deleted = i;
      }
    }
  };
  Style list;
  list.gap = kRowGap;
  list.align = Align::Stretch;
  if (forwards.list.size() > kRowsShown) {
    list.key = "host_form_forwards_scroll";
    // Three rows and the two gaps between them: 3 * 28 + 2 * 4 = 92.
    list.height = kRowsShown * kRowHeight + (kRowsShown - 1) * kRowGap;
    toolkit::ScrollArea(f, list, rows);
  } else {
    list.key = "host_form_forwards_list";
    toolkit::Column(f, list, rows);
  }
  if (deleted) {
    forwards.list.erase(forwards.list.begin() + static_cast<std::ptrdiff_t>(*deleted));
    f.RequestFrame();  // this frame laid the row out already
  }
}

void kindSwitch(Frame& f, const Theme& t, HostFormForwards& forwards) {
  // A kind missing from kKinds would give 3 here, one past the last segment.
  const int selected =
      static_cast<int>(std::ranges::find(kKinds, forwards.newKind) - kKinds.begin());
  const int chosen =
      segmentedSwitch(f, t, "host_form_forward_kind", {"本地 -L", "远程 -R", "动态 -D"}, selected);
  // A negative result changes nothing, nor does the kind already set, so the error stays up then.
  // Another kind clears it, because the same text is now read differently.
  if (chosen >= 0 && kKinds[static_cast<size_t>(chosen)] != forwards.newKind) {
    forwards.newKind = kKinds[static_cast<size_t>(chosen)];
    forwards.error.clear();
  }
}

void addRow(Frame& f, const Theme& t, HostFormForwards& forwards) {
  Style row;
  row.gap = 2 * spacing(t);
  row.align = Align::Center;
  toolkit::Row(f, row, [&](const Element&) {
    // The exchange reads refocusSpec and clears it, so the field asks for the keyboard in one
    // frame and does not pull it away from other fields later.
    const toolkit::InputResult typed =
        toolkit::TextInput(f, forwards.newSpec,
                           {.placeholder = placeholder(forwards.newKind),
                            .grow = 1,
                            .takeFocus = std::exchange(forwards.refocusSpec, false),
                            .key = "host_form_forward_spec"});
    if (typed.changed) {
      forwards.error.clear();
    }
    const bool clicked = secondaryButton(f, "添加", {.key = "host_form_forward_add"}).Clicked;
    if (typed.submitted || clicked) {
      addTypedForward(forwards);
      // Set by Enter even when the forward was refused, so the text can be corrected at once; a
      // click on the button does not ask for the keyboard.
      forwards.refocusSpec = typed.submitted;
      f.RequestFrame();  // the new row, or the error, shows in the next one
    }
  });
}

}  // namespace

// The fresh value puts the kind back to Local and drops the text, the error and the focus request.
// The list follows, since that assignment empties it; being taken by value, it survives even when
// copied from forwards.list.
void resetForwards(HostFormForwards& forwards, std::vector<model::Forward> list) {
  forwards = HostFormForwards();
  forwards.list = std::move(list);
}

bool addTypedForward(HostFormForwards& forwards) {
  const std::string_view spec = util::TrimSpace(forwards.newSpec);
  if (spec.empty()) {
    return true;
  }
  auto forward = model::ParseForward(forwards.newKind, spec);
  if (!forward) {
    forwards.error = forward.error().Message();
    return false;
  }
  // The first entry with the same listener is the one the message names. Neither this refusal nor
  // a failed parse touches newSpec, so the text stays in the field.
  const auto clash = std::ranges::find_if(
      forwards.list, [&](const Forward& existing) { return sameListener(existing, *forward); });
  if (clash != forwards.list.end()) {
    forwards.error = "已有转发监听同一端口：" + model::DescribeForward(*clash);
    return false;
  }
  forwards.list.push_back(std::move(*forward));
  forwards.newSpec.clear();
  forwards.error.clear();
  return true;
}

void renderForwardsSection(Frame& f, const Theme& t, HostFormForwards& forwards) {
  labelled(f, t, "端口转发", [&](const Element&) {
    Style column;
    column.gap = 1.5f * spacing(t);
    column.align = Align::Stretch;
    toolkit::Column(f, column, [&](const Element&) {
      forwardRows(f, t, forwards);
      // Before addRow, which picks its placeholder by newKind and parses with it.
      kindSwitch(f, t, forwards);
      addRow(f, t, forwards);
      // The error takes the hint's place, so the dialog keeps its height.
      if (forwards.error.empty()) {
        toolkit::Text(
            f, kindHint(forwards.newKind),
            {.size = 11, .color = t.TextMuted, .key = "host_form_forward_hint", .wrap = true});
      } else {
        toolkit::Text(
            f, forwards.error,
            {.size = 11, .color = t.Danger, .key = "host_form_forward_error", .wrap = true});
      }
    });
  });
}

}  // namespace corvane::ui
