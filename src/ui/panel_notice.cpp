/*
 * Draws a session's file panel notice and expires it by the frame clock. Each frame copies the
 * text and the remaining time out under the session's lock, so drawing does not hold it. Expiry
 * and a click both clear the text, and an empty text is what marks the notice as gone.
 */
#include "ui/panel_notice.h"

#include <string>

#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Edges;

struct DueNotice {
  std::string text;
  double secondsLeft = 0;
};

// The notice while it is still due, marking when it first showed.
DueNotice dueNotice(session::TerminalSession& s, double now) {
  std::lock_guard lock(s.mu);
  session::PanelNotice& notice = s.FileNotice;
  if (notice.text.empty()) {
    return {};
  }
  // Negative means not yet shown: the countdown starts with the first frame that draws the notice.
  if (notice.shownAt < 0) {
    notice.shownAt = now;
  }
  // First shown at 10 and drawn at 12, it has 3 seconds left.
  const double left = kPanelNoticeSeconds - (now - notice.shownAt);
  if (left <= 0) {
    notice.text.clear();
    return {};
  }
  return {notice.text, left};
}

void dismiss(session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  s.FileNotice.text.clear();
}

}  // namespace

void RenderPanelNotice(toolkit::Frame& f, const toolkit::Theme& t, session::TerminalSession& s) {
  const DueNotice due = dueNotice(s, f.Now());
  if (due.text.empty()) {
    return;
  }
  // Asks for a frame at expiry, so the notice goes even when nothing else redraws.
  f.RequestFrameAfter(due.secondsLeft);
  toolkit::Style box;
  box.key = "file_panel_notice";
  box.background = Color::Hex(0xFEF2F2);
  box.border = Color::Hex(0xFCA5A5);
  box.borderWidth = 1;
  box.padding = Edges::Symmetric(spacing(t), 2 * spacing(t));
  box.radius = t.Radius;
  box.align = toolkit::Align::Stretch;
  box.clickable = true;
  toolkit::Element notice = toolkit::Column(f, box, [&](const toolkit::Element&) {
    toolkit::Text(f, due.text, {.size = 10.5f, .color = t.Danger, .wrap = true});
  });
  if (notice.Clicked) {
    dismiss(s);
    f.RequestFrame();
  }
}

}  // namespace corvane::ui
