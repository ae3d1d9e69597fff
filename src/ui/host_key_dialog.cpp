/*
 * Asks the user whether to trust a server's host key that is not recorded yet, and passes the
 * reply to the pending question. Each frame calls pickHostKeyQuestion before reading
 * hostKeyDialog, and draws the modal while that state holds a question. One reply, or closing the
 * dialog, ends it and clears the state.
 */
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Style;

constexpr float kDialogWidth = 440;

}  // namespace

void AppView::renderHostKeyDialog(toolkit::Frame& f, const toolkit::Theme& t) {
  pickHostKeyQuestion();
  HostKeyDialogState& d = hostKeyDialog;
  if (!d.ask) {
    return;
  }
  const ssh::HostKeyQuestion& q = d.ask->Question();
  Style box = dialogBox(t, "host_key_dialog", kDialogWidth);
  // Turned true by the trust button alone, so the cancel button has just `answered` to set.
  bool answer = false;
  bool answered = false;
  toolkit::Modal(f, d.open, box, [&](const Element&) {
    dialogHeader(f, t, Icons().iconServer, "验证主机密钥");
    const toolkit::TextStyle body{.size = 12, .color = t.Text, .wrap = true};
    toolkit::Text(f, "首次连接 " + d.hostName + " (" + q.target + ")，本机尚未记录它的主机密钥。",
                  body);
    toolkit::Text(f, "密钥类型: " + q.keyType, body);
    toolkit::Text(f, "指纹: " + q.fingerprint,
                  {.size = 12, .bold = true, .color = t.Text, .wrap = true});
    toolkit::Text(f,
                  "请与服务器管理员核对指纹后再信任。信任后密钥记录在 ~/.corvane/known_hosts，"
                  "以后连接将不再询问；密钥一旦变化，连接会被拒绝。",
                  {.size = 12, .color = t.TextMuted, .wrap = true});
    Style buttons;
    buttons.gap = 2 * spacing(t);
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      toolkit::Spacer(f);
      if (secondaryButton(f, "取消").Clicked) {
        answered = true;
      }
      if (primaryButton(f, "信任并连接").Clicked) {
        answered = true;
        answer = true;
      }
    });
  });
  // Escape or a click outside dismisses the dialog, which refuses the key.
  if (answered || !d.open) {
    // Done once Modal has returned, since its body still reads d.hostName and the question. The
    // answer goes out before the reset, which drops d.ask and so keeps the question from being
    // answered twice.
    d.ask->Answer(answer);
    d = {};
  }
}

}  // namespace corvane::ui
