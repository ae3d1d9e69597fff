#pragma once

#include <functional>
#include <string_view>

#include "session/terminal_session.h"
#include "toolkit/frame.h"
#include "toolkit/terminal/engine.h"
#include "toolkit/theme.h"
#include "ui/session_forwards.h"

namespace corvane::ui {

// What the pane around a session view tells it about this frame.
struct SessionViewContext {
  bool activePane = false;
  bool dialogOpen = false;
  bool focusPending = false;               // the workspace wants the keyboard for this content
  float terminalFontSize = 0;              // 0: the terminal's own
  std::string_view terminalFontFamily{};   // empty: the carried font
  toolkit::terminal::CursorLook cursor{};  // while the program asks for none
  bool windowFocused = true;
  bool copyOnSelect = false;       // a finished selection also goes to the clipboard
  bool rightButtonPastes = false;  // the right button pastes; Shift+right click opens the menu
  bool bellFlash = true;
  bool bellUrgent = true;
  // Zooms every terminal by steps of a point; back to the default size.
  std::function<void(int)> onZoom{};
  std::function<void()> onResetZoom{};
  // Draws the workspace's marks on the pane in the header, after its titles.
  std::function<void(toolkit::Frame&)> headerMarks{};
  // The state of the header's port forwards panel; none shows no forwards.
  SessionForwardsView* forwards = nullptr;
  std::function<void()> onClose;
  std::function<void()> onActivate;  // empty in the single-pane layout
};

// Builds a terminal session's pane: the header with its state, the terminal or the connecting
// or broken-connection placeholder. True when it gave the keyboard to the terminal in this
// frame, so the caller can drop its pending focus.
bool RenderSession(toolkit::Frame& f, const toolkit::Theme& t, session::TerminalSession& s,
                   const SessionViewContext& context);

}  // namespace corvane::ui
