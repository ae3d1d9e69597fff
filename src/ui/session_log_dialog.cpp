/*
 * Asks where and in which format to record a terminal session, then starts the recording.
 * openSessionLogDialog fills the state once, renderSessionLogDialog edits it frame by frame, and
 * `start` checks the path and calls StartLog on the session. The state holds the session weakly,
 * so an open dialog does not keep a session alive.
 */
#include "ui/session_log_dialog.h"

#include <chrono>
#include <filesystem>

#include "core/util/text.h"
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Style;

// A path that fails a check leaves the dialog open with an error to show. The dialog closes once
// the log is started or when the session is gone.
void start(SessionLogDialogState& state) {
  const std::string path(util::TrimSpace(state.path));
  if (path.empty()) {
    state.error = "请选择日志文件";
    return;
  }
  // A relative path would depend on the directory the program was started in. "~/a.log" is refused
  // too, since std::filesystem does not expand the tilde.
  if (!std::filesystem::path(path).is_absolute()) {
    state.error = "请填写日志文件的完整路径";
    return;
  }
  // The session can have gone while the dialog was open; there is nothing left to record then, so
  // the dialog closes without an error.
  auto s = state.session.lock();
  if (s == nullptr) {
    state.open = false;
    return;
  }
  s->StartLog(path, state.raw ? session::LogFormat::Raw : session::LogFormat::PlainText);
  state.open = false;
}

}  // namespace

void SessionLogMark(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key,
                    const std::string& path) {
  Style mark;
  mark.key = key;
  mark.width = 7;
  mark.height = 7;
  // Half the side of 7, which rounds the box into a dot.
  mark.radius = 3.5f;
  mark.background = t.Danger;
  Element el = toolkit::Box(f, mark);
  toolkit::Tooltip(f, el, "正在记录会话日志：" + path);
}

void openSessionLogDialog(SessionLogDialogState& state,
                          const std::shared_ptr<session::TerminalSession>& s,
                          const std::string& folder) {
  // Replaces the whole state, so the error and the raw choice of an earlier use are reset to their
  // defaults. `s` must not be null, as its host's name goes into the suggested path.
  state = {.open = true,
           .session = s,
           .path = session::SuggestedLogPath(folder, s->CurrentHost()->Name,
                                             std::chrono::system_clock::now())};
}

void renderSessionLogDialog(toolkit::Frame& f, const toolkit::Theme& t,
                            SessionLogDialogState& state, const ChooseSavePath& choose) {
  // Enter in the path field and the start button both set this; the start itself waits until the
  // dialog has been drawn.
  bool submitted = false;
  toolkit::Modal(f, state.open, dialogBox(t, "session_log_dialog"), [&](const Element&) {
    dialogHeader(f, t, Icons().iconFile, "记录会话日志");
    toolkit::Text(f, "从现在起把终端中显示的内容写入文件，重新连接后继续记录，关闭标签页时停止。",
                  {.size = 12, .color = t.TextMuted, .wrap = true});
    dialogError(f, t, state.error);
    labelled(f, t, "日志文件", [&](const Element&) {
      toolkit::Row(f, {.gap = 2 * spacing(t), .align = Align::Center}, [&](const Element&) {
        submitted |= toolkit::TextInput(f, state.path,
                                        {.grow = 1, .autofocus = true, .key = "session_log_path"})
                         .submitted;
        if (secondaryButton(f, "浏览…", {.key = "session_log_browse"}).Clicked && choose) {
          // The choice can arrive in a later frame, so `state` has to outlive the chooser. A new
          // path also drops the error that was about the old one.
          choose(state.path, [&state](const std::string& chosen) {
            state.path = chosen;
            state.error.clear();
          });
        }
      });
    });
    labelled(f, t, "记录内容", [&](const Element&) {
      const int picked =
          segmentedSwitch(f, t, "session_log_format", {"纯文本", "原始输出"}, state.raw ? 1 : 0);
      // A negative value means no segment was picked in this frame, so the format stays as it is.
      if (picked >= 0) {
        state.raw = picked == 1;
      }
    });
    toolkit::Text(f,
                  state.raw ? "原样保存程序的输出，包括颜色等控制序列，可用 cat 在终端中回放"
                            : "去掉颜色等控制序列，保存为便于阅读和搜索的文本",
                  {.size = 11, .color = t.TextMuted, .wrap = true});
    Style buttons;
    buttons.gap = 2 * spacing(t);
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      toolkit::Spacer(f);
      if (secondaryButton(f, "取消", {.key = "session_log_cancel"}).Clicked) {
        state.open = false;
      }
      if (primaryButton(f, "开始记录", {.key = "session_log_start"}).Clicked) {
        submitted = true;
      }
    });
  });
  // Cancelling wins: if the dialog was closed in the same frame as a submit, no log is started.
  if (submitted && state.open) {
    start(state);
  }
}

}  // namespace corvane::ui
