#pragma once

#include "session/terminal_session.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// How long a file panel notice stays, in seconds of the frame clock.
inline constexpr double kPanelNoticeSeconds = 5;

// The session's latest file panel notice, for a few seconds after it first shows or until it is
// clicked away; nothing once it has gone.
void RenderPanelNotice(toolkit::Frame& f, const toolkit::Theme& t, session::TerminalSession& s);

}  // namespace corvane::ui
