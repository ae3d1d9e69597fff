/*
 * Draws one terminal session's pane: a header with status and buttons, the forwards panel when
 * open, and a body that depends on the state of the connection. RenderSession copies the session's
 * shared fields once under its lock and passes that snapshot to the drawing functions, whose
 * buttons then act on the live session. The body is a connecting notice, the terminal with an
 * optional end bar and transfer drawer, a failure notice, or an empty background. Keyboard focus
 * runs the other way: header clicks and pending requests are gathered into one decision for the
 * terminal, and the result is returned to the caller.
 */
#include "ui/session_view.h"

#include <string>

#include "toolkit/icons.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/terminal/element.h"
#include "toolkit/terminal/search_bar.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/marks.h"
#include "ui/theme.h"
#include "ui/transfer_drawer.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Justify;
using toolkit::Style;
using toolkit::Theme;

// The broken connection's message wraps at a comfortable reading width.
constexpr float kMessageWidth = 520;

// Everything one frame shows, read under the session's lock once.
struct SessionState {
  bool connecting = false;
  bool connected = false;
  bool showTransfer = false;
  bool endedCleanly = false;
  int reconnectAttempt = 0;  // reconnecting by itself: the attempt's number
  std::string error;
  std::shared_ptr<toolkit::terminal::View> term;
  std::shared_ptr<transfer::Manager> transfers;
  std::string programTitle;
  std::shared_ptr<session::PortForwards> forwards;
};

// The shared pointers are copied, so the terminal, transfers and forwards drawn in this frame stay
// alive even if the session replaces them meanwhile. The lock is released before drawing, which
// leaves the buttons free to call back into the session.
SessionState readState(session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  // The values are matched by position with SessionState's fields. The first four are all bool, so
  // a swapped pair would compile and show the wrong state.
  return {s.Connecting, s.Connected, s.ShowTransfer, s.EndedCleanly, s.ReconnectAttempt,
          s.ErrorMsg,   s.Term,      s.TransferMgr,  s.ProgramTitle, s.Forwards};
}

// `colour` paints the dot and, made mostly transparent, the pill behind it; `light` is the
// brighter shade for the text.
struct StateLook {
  std::string text;
  Color colour;
  Color light;
};

StateLook stateLook(const SessionState& st) {
  // Tested first because an automatic reconnect can be connecting at the same time, and the
  // attempt's number says more than the plain connecting text.
  if (st.reconnectAttempt > 0) {
    return {"重新连接中 (第 " + std::to_string(st.reconnectAttempt) + " 次)…", Color::Hex(0xF59E0B),
            Color::Hex(0xFBBF24)};
  }
  if (st.connecting) {
    return {"连接中...", Color::Hex(0xF59E0B), Color::Hex(0xFBBF24)};
  }
  if (st.connected) {
    return {"已连接", Color::Hex(0x22C55E), Color::Hex(0x4ADE80)};
  }
  // Both ends read the same; only the colour tells a clean end, in grey, from a failure, in red.
  if (st.endedCleanly) {
    return {"已断开", Color::Hex(0x71717A), Color::Hex(0xA1A1AA)};
  }
  return {"已断开", Color::Hex(0xEF4444), Color::Hex(0xF87171)};
}

// An end that is no fault (a shell that exited with 0, a disconnect the user asked for) is not
// drawn as an error.
Color endColour(const Theme& t, const SessionState& st) {
  return st.endedCleanly ? palette.terminalMutedText : t.Danger;
}

void statusPill(Frame& f, const Theme& t, const SessionState& st) {
  StateLook look = stateLook(st);
  Style pill;
  pill.padding = Edges::Symmetric(2, 8);
  pill.radius = t.Radius;
  pill.gap = 1.5f * spacing(t);
  pill.align = Align::Center;
  pill.background = look.colour.WithAlpha(0x2E);
  toolkit::Row(f, pill, [&](const Element&) {
    Dot(f, 6, look.colour);
    toolkit::Text(f, look.text, {.size = 10.5f, .bold = true, .color = look.light});
  });
}

Element smallTerminalPrimaryButton(Frame& f, std::string_view label) {
  ButtonSpec spec = terminalPrimaryButtonSpec();
  spec.height = 24;
  spec.paddingX = 10;
  return styledButton(f, label, spec);
}

// `st.transfers` must not be null; the header checks that before calling. Frames are requested on
// a timer only while a transfer is active, so an idle queue causes no redrawing.
void transferButton(Frame& f, session::TerminalSession& s, const SessionState& st) {
  transfer::ActiveStats stats = st.transfers->GetActiveStats();
  if (stats.Count > 0) {
    f.RequestFrameAfter(kTransferProgressSeconds);  // the speed shown moves with every sample
  }
  const bool running = stats.Count > 0;
  std::string label =
      running ? "传输中 (" + std::to_string(stats.Count) + ") " + stats.Speed : "传输队列";
  Style button;
  button.height = 24;
  button.padding = Edges::Symmetric(0, 8);
  button.radius = 4;
  button.gap = 5;
  button.align = Align::Center;
  button.background = st.showTransfer ? Color::Hex(0x27272A) : Color{};
  button.hoverBackground = Color::Hex(0x323238);
  button.clickable = true;
  button.cursor = toolkit::Cursor::Hand;
  button.key = "transfer_queue";
  Element el = toolkit::Row(f, button, [&](const Element& self) {
    // A running transfer keeps its colour even under the pointer; hovering comes next, then the
    // open drawer.
    Color text = running           ? Color::Hex(0x93B4D8)
                 : self.Hovered    ? Color::Hex(0xF4F4F5)
                 : st.showTransfer ? Color::Hex(0xD4D4D8)
                                   : Color::Hex(0xA1A1AA);
    toolkit::IconView(f, Icons().iconTransfers, {13, 13}, Color::Hex(0xA1A1AA));
    toolkit::Text(f, label, {.size = 11, .color = text});
  });
  toolkit::Tooltip(f, el, st.showTransfer ? "收起传输队列" : "展开传输队列");
  if (el.Clicked) {
    std::lock_guard lock(s.mu);  // background work writes it too
    // Flips the live value rather than the snapshot's, so a change made since the frame began is
    // not overwritten with an outdated one.
    s.ShowTransfer = !s.ShowTransfer;
  }
}

// The header; true when it was clicked, which asks for the keyboard.
bool header(Frame& f, const Theme& t, session::TerminalSession& s, const SessionState& st,
            const SessionViewContext& context) {
  // Holding the shared pointer for the whole function keeps `host` valid even if the session
  // changes its current host while the header is drawn.
  const std::shared_ptr<const model::Host> current = s.CurrentHost();
  const model::Host& host = *current;
  const bool remote = !model::IsLocal(host);
  Style row;
  row.height = 36;
  row.background = palette.terminalBg;
  row.padding = Edges::Symmetric(0, 3 * spacing(t));
  row.align = Align::Center;
  row.gap = 2 * spacing(t);
  row.clickable = true;
  row.key = "session_header";
  Element el = toolkit::Row(f, row, [&](const Element&) {
    statusPill(f, t, st);
    toolkit::Text(f, host.Name, {.size = 12, .bold = true, .color = Color::Hex(0xF4F4F5)});
    if (remote) {
      toolkit::Text(f, "(" + host.Address + ":" + std::to_string(host.Port) + ")",
                    {.size = 11, .color = Color::Hex(0xA1A1AA)});
    }
    if (!st.programTitle.empty()) {
      toolkit::Text(f, st.programTitle,
                    {.size = 11, .color = palette.terminalMutedText, .shrink = true});
    }
    if (context.headerMarks) {
      context.headerMarks(f);
    }
    toolkit::Spacer(f);
    if (context.forwards && st.forwards) {
      ForwardsButton(f, *context.forwards, *st.forwards);
    }
    // A local terminal gets no transfer button, and its address and port are left out above for
    // the same reason: there is no remote side.
    if (remote && st.transfers) {
      transferButton(f, s, st);
    }
    // At most one of the two buttons is drawn: stop while reconnecting by itself, reconnect when
    // neither connected nor connecting. The second button call comes last in its condition,
    // because calling it is what draws it.
    if (st.reconnectAttempt > 0) {
      if (smallTerminalPrimaryButton(f, "停止重连").Clicked) {
        s.StopReconnecting();
      }
    } else if (!st.connected && !st.connecting &&
               smallTerminalPrimaryButton(f, "重新连接").Clicked) {
      s.Start();
    }
  });
  return el.Clicked;
}

// A column that fills the room it is given, on the terminal's background.
Style fillingColumn() {
  Style column;
  // Growing takes up the free room, and shrinking lets the column give way when its content is
  // larger than the pane.
  column.grow = 1;
  column.shrink = true;
  column.align = Align::Stretch;
  column.background = palette.terminalBg;
  return column;
}

Style centredColumn(float gap) {
  Style body = fillingColumn();
  body.gap = gap;
  body.align = Align::Center;
  body.justify = Justify::Center;
  return body;
}

// Shown while no terminal can take its place. Cancelling goes through Disconnect, the same call
// that closing an ended tab makes.
void connectingBody(Frame& f, const Theme& t, session::TerminalSession& s) {
  const std::shared_ptr<const model::Host> current = s.CurrentHost();
  const model::Host& host = *current;
  toolkit::Column(f, centredColumn(2 * spacing(t)), [&](const Element&) {
    Dot(f, 8, t.Warning);
    std::string text = model::IsLocal(host) ? "正在启动本地终端..."
                                            : "正在连接至 " + host.Address + ":" +
                                                  std::to_string(host.Port) + " ...";
    toolkit::Text(f, text, {.size = 13, .bold = true, .color = Color::Hex(0xF4F4F5)});
    if (terminalSecondaryButton(f, "取消连接").Clicked) {
      s.Disconnect();
    }
  });
}

// Shared by brokenBody and endedBar, so both ways of showing an end offer the same choices.
void endButtons(Frame& f, const Theme& t, session::TerminalSession& s,
                const SessionViewContext& context) {
  Style buttons;
  buttons.gap = 2 * spacing(t);
  buttons.align = Align::Center;
  toolkit::Row(f, buttons, [&](const Element&) {
    if (terminalPrimaryButton(f, "重新连接").Clicked) {
      s.Start();
    }
    if (terminalGhostButton(f, "关闭标签页").Clicked) {
      // The session is told to disconnect before the tab's owner hears of the close, so `s` is not
      // touched after `onClose` has run. The callback is optional; without it the button only
      // disconnects.
      s.Disconnect();
      if (context.onClose) {
        context.onClose();
      }
    }
  });
}

// In place of a terminal that never came up.
void brokenBody(Frame& f, const Theme& t, session::TerminalSession& s, const SessionState& st,
                const SessionViewContext& context) {
  // Starts from the centred layout and adds side padding, so the message keeps clear of the edges
  // in a pane narrower than its wrapping width.
  Style body = centredColumn(3 * spacing(t));
  body.padding = Edges::Symmetric(0, 4 * spacing(t));
  toolkit::Column(f, body, [&](const Element&) {
    Dot(f, 10, endColour(t, st));
    toolkit::Text(f, "会话连接中断", {.size = 15, .bold = true, .color = endColour(t, st)});
    toolkit::Text(f, st.error,
                  {.size = 12,
                   .color = palette.terminalMutedText,
                   .wrap = true,
                   .wrapWidth = kMessageWidth,
                   .centerLines = true});
    endButtons(f, t, s, context);
  });
}

// Under the output of a terminal that ended, which stays readable above it.
void endedBar(Frame& f, const Theme& t, session::TerminalSession& s, const SessionState& st,
              const SessionViewContext& context) {
  // A line one unit high that sets the bar apart from the terminal's output.
  toolkit::Box(f, {.height = 1, .background = palette.terminalBorder});
  Style bar;
  bar.key = "session_ended";
  bar.padding = Edges::Symmetric(2 * spacing(t), 3 * spacing(t));
  bar.gap = 2 * spacing(t);
  bar.align = Align::Center;
  bar.background = palette.terminalBg;
  toolkit::Row(f, bar, [&](const Element&) {
    Dot(f, 8, endColour(t, st));
    toolkit::Text(f, "会话连接中断", {.size = 13, .bold = true, .color = endColour(t, st)});
    // Wants no width of its own: a long message wraps in the room the rest leaves, and the
    // bar stays as wide as the pane with its buttons in reach.
    toolkit::Column(f, {.width = 0, .grow = 1}, [&](const Element&) {
      toolkit::Text(f, st.error, {.size = 12, .color = palette.terminalMutedText, .wrap = true});
    });
    endButtons(f, t, s, context);
  });
}

// Zoom entries for the terminal's menu; true when one was chosen.
bool zoomMenuItems(Frame& f, const SessionViewContext& context) {
  // The entries come as a group: if either callback is missing, none is drawn, nor the separator.
  if (!context.onZoom || !context.onResetZoom) {
    return false;
  }
  toolkit::MenuSeparator(f);
  bool chosen = false;
  if (toolkit::MenuItem(f, "放大", {.key = "term-menu-zoom-in", .shortcut = "Ctrl+="})) {
    // The argument is a signed number of steps, the same form in which terminalBody passes on the
    // terminal's own zoom steps.
    context.onZoom(1);
    chosen = true;
  }
  if (toolkit::MenuItem(f, "缩小", {.key = "term-menu-zoom-out", .shortcut = "Ctrl+-"})) {
    context.onZoom(-1);
    chosen = true;
  }
  if (toolkit::MenuItem(f, "重置缩放", {.key = "term-menu-zoom-reset", .shortcut = "Ctrl+0"})) {
    context.onResetZoom();
    chosen = true;
  }
  return chosen;
}

// The terminal's right-click menu; the terminal keeps the keyboard after a choice.
void terminalMenu(Frame& f, const Element& terminal, toolkit::terminal::View& term,
                  const SessionViewContext& context) {
  toolkit::ContextMenu(f, terminal, [&](const Element&) {
    bool chosen = false;
    // Copying needs a selection, so the entry is disabled without one.
    if (toolkit::MenuItem(f, "复制", {.enabled = term.HasSelection(), .key = "term-menu-copy"})) {
      toolkit::CopyTerminalSelection(f, term);
      chosen = true;
    }
    if (toolkit::MenuItem(f, "粘贴", {.key = "term-menu-paste"})) {
      toolkit::PasteIntoTerminal(term);
      chosen = true;
    }
    toolkit::MenuSeparator(f);
    if (toolkit::MenuItem(f, "全选", {.key = "term-menu-select-all"})) {
      term.SelectAll();
      chosen = true;
    }
    if (toolkit::MenuItem(f, "清屏", {.key = "term-menu-clear"})) {
      term.ClearScrollback();
      chosen = true;
    }
    toolkit::MenuSeparator(f);
    if (toolkit::MenuItem(f, "查找…", {.key = "term-menu-find"})) {
      toolkit::OpenTerminalSearch(term);
      // Leaves before `term.focused` is set below, so the terminal does not take the keyboard back
      // from the search that was just opened.
      return;
    }
    // zoomMenuItems has to stand on the left of `||`. With `chosen` first, an earlier choice would
    // skip the call, and the zoom entries would not be drawn in that frame.
    chosen = zoomMenuItems(f, context) || chosen;
    if (chosen) {
      term.focused = true;
    }
  });
}

// The terminal itself; true when it took the keyboard in this frame.
bool terminalBody(Frame& f, session::TerminalSession& s, toolkit::terminal::View& term,
                  const SessionViewContext& context, bool headerClicked) {
  bool take = false;
  // With a dialog open the terminal takes no focus, and the session's pending request is not
  // consumed either, so it is still there once the dialog closes.
  if (!context.dialogOpen) {
    // Consumed on its own line, before the conditions, so that short-circuiting cannot skip it. A
    // request made while another pane is active is therefore used up instead of stealing the
    // keyboard later.
    const bool sessionWantsFocus = s.consumePendingFocus();
    take = context.activePane && (context.focusPending || sessionWantsFocus);
    // A header click needs no active pane: clicking is itself how the user picks this one.
    take = take || headerClicked;
  }
  // Only a real change of focus asks for another frame; a terminal that already has the keyboard
  // would otherwise cause needless redraws.
  if (take && !term.focused) {
    f.RequestFrame();
  }
  // Built from the session's ID, so terminals of different sessions do not share a widget key.
  const std::string key = "term_" + s.ID;
  bool focused = false;
  Element area = toolkit::Column(f, fillingColumn(), [&](const Element&) {
    toolkit::TerminalResult shown =
        toolkit::Terminal(f, term,
                          {.takeFocus = take,
                           .keyboard = !context.dialogOpen,
                           .fontSize = context.terminalFontSize,
                           .fontFamily = context.terminalFontFamily,
                           .cursor = context.cursor,
                           .windowFocused = context.windowFocused,
                           .bellFlash = context.bellFlash,
                           .bellUrgent = context.bellUrgent,
                           .key = key,
                           .copyOnSelect = context.copyOnSelect,
                           .rightButtonPastes = context.rightButtonPastes});
    focused = shown.focused;
    if (shown.zoomSteps != 0 && context.onZoom) {
      context.onZoom(shown.zoomSteps);
    }
    terminalMenu(f, shown.element, term, context);
  });
  if (focused && context.onActivate) {
    context.onActivate();
  }
  // Files dropped on a remote terminal go where its file panel is.
  if (!s.isLocal()) {
    // Only drops inside this pane's bounds are asked for, so with several panes the files go to
    // the session they were dropped on.
    if (auto dropped = toolkit::TakeDroppedFiles(f, area.Bounds); !dropped.empty()) {
      s.UploadLocalPaths(dropped, "");
    }
  }
  return take;
}

}  // namespace

bool RenderSession(Frame& f, const Theme& t, session::TerminalSession& s,
                   const SessionViewContext& context) {
  // The whole frame is drawn from this snapshot. A button that changes the session while drawing
  // shows its effect in a later frame, and the parts of this one stay consistent.
  const SessionState st = readState(s);
  bool tookFocus = false;
  toolkit::Column(f, fillingColumn(), [&](const Element&) {
    // The header is drawn before the body, so its click can still give the terminal the keyboard
    // in the same frame.
    const bool headerClicked = header(f, t, s, st, context);
    if (headerClicked && context.onActivate) {
      context.onActivate();
    }
    // Needs the caller's view state, its open flag and the session's forwards; a session without
    // forwards shows no panel even if the flag is still set.
    if (context.forwards && context.forwards->open && st.forwards) {
      ForwardsPanel(f, t, *context.forwards, *st.forwards);
    }
    // An end counts only with a message to show. A session that is neither connected nor
    // connecting and has no error, such as one not yet started, is not treated as ended.
    const bool ended = !st.connected && !st.connecting && !st.error.empty();
    // Reconnecting by itself keeps the lost terminal's output on show throughout.
    if (st.connecting && !(st.reconnectAttempt > 0 && st.term)) {
      // A first connection lands here. A second reconnect attempt with an old terminal goes on to
      // the terminal branch, while the same attempt without one also lands here.
      connectingBody(f, t, s);
    } else if (st.term) {
      tookFocus = terminalBody(f, s, *st.term, context, headerClicked);
      // The bar follows the terminal in the column, and the transfer drawer comes below both, so
      // the drawer can be open after the session has ended.
      if (ended) {
        endedBar(f, t, s, st, context);
      }
      if (st.showTransfer && st.transfers) {
        renderTransferDrawer(f, t, s, *st.transfers);
      }
    } else if (ended) {
      brokenBody(f, t, s, st, context);
    } else {
      // Nothing to say yet, but the column still fills the pane with the terminal's background.
      toolkit::Column(f, centredColumn(0), [](const Element&) {});
    }
  });
  // Stays false when no terminal was drawn, so the caller can tell that a focus request has not
  // been met.
  return tookFocus;
}

}  // namespace corvane::ui
