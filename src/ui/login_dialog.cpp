/*
 * Asks the user for the passwords or codes a login needs and hands the reply to the session start
 * that waits for it. OpenLoginDialog resets the state and makes one reply for each prompt, then
 * DrawLoginDialog runs every frame until a confirm or cancel goes through finish. That call
 * answers, wipes and resets the state, and a state without an ask draws nothing, so a question
 * gets one answer here.
 */
#include "ui/login_dialog.h"

#include <algorithm>

#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using Kind = ssh::LoginQuestion::Kind;
using toolkit::Align;
using toolkit::Element;
using toolkit::Style;

constexpr float kDialogWidth = 420;

std::string titleOf(const ssh::LoginQuestion& q) {
  switch (q.kind) {
    case Kind::Password:
      return "输入密码";
    case Kind::Passphrase:
      return "输入私钥密码";
    case Kind::Challenge:
      return q.title.empty() ? "服务器验证" : q.title;
  }
  return {};
}

std::string introOf(const ssh::LoginQuestion& q, const std::string& tabHost) {
  // A jump host in front of the tab's host asks under its own name.
  const std::string who = (q.hostName.empty() ? tabHost : q.hostName) + " (" + q.target + ")";
  switch (q.kind) {
    case Kind::Password:
      return "登录 " + who + " 需要密码。";
    case Kind::Passphrase:
      return "登录 " + who + " 的私钥受密码保护：" +
             (q.keyPath.empty() ? std::string("主机配置中保存的私钥") : q.keyPath);
    case Kind::Challenge:
      return "服务器 " + who + " 要求验证：";
  }
  return {};
}

// "Verification code: " reads better above its field without the trailing colon.
std::string labelOf(const std::string& prompt) {
  // Strips spaces and colons in any mix from the end, so "Password: " becomes "Password"; a prompt
  // made of nothing else gets the general label.
  std::string label = prompt;
  while (!label.empty() && (label.back() == ' ' || label.back() == ':')) {
    label.pop_back();
  }
  return label.empty() ? "回答" : label;
}

// Overwrites the characters before clear, which by itself would only release the strings.
void wipe(std::vector<std::string>& texts) {
  for (std::string& text : texts) {
    std::fill(text.begin(), text.end(), '\0');
  }
  texts.clear();
}

// The answer must go out first, because the reset drops the ask it is sent through.
void finish(LoginDialogState& d, std::optional<ssh::LoginAnswer> answer) {
  d.ask->Answer(std::move(answer));
  wipe(d.replies);
  d = {};
}

// The prompts' fields; true when Enter was pressed in the last one.
bool promptFields(toolkit::Frame& f, const toolkit::Theme& t, LoginDialogState& d,
                  const ssh::LoginQuestion& q) {
  bool submitted = false;
  for (size_t i = 0; i < q.prompts.size(); ++i) {
    const bool secret = !q.prompts[i].echo;
    labelled(f, t, labelOf(q.prompts[i].text), [&](const Element&) {
      // In a row so that the field spans the dialog.
      toolkit::Row(f, {}, [&](const Element&) {
        auto input = toolkit::TextInput(f, d.replies[i],
                                        {.masked = secret,
                                         .grow = 1,
                                         .autofocus = i == 0,
                                         .takeFocus = i == 0 && d.focusFrames > 0,
                                         .key = d.inputKeys[i]});
        // With two prompts, Enter in the first submits nothing; only the one at index 1 counts.
        submitted = submitted || (input.submitted && i + 1 == q.prompts.size());
      });
    });
  }
  return submitted;
}

}  // namespace

void OpenLoginDialog(LoginDialogState& d, std::shared_ptr<session::LoginAsk> ask,
                     std::string hostName, bool canStore) {
  // Read before `ask` is moved from below.
  const size_t prompts = ask->Question().prompts.size();
  d = {};
  d.ask = std::move(ask);
  d.hostName = std::move(hostName);
  d.canStore = canStore;
  // Replies and keys must match the prompts in number, as promptFields indexes both by prompt.
  d.replies.assign(prompts, "");
  for (size_t i = 0; i < prompts; ++i) {
    d.inputKeys.push_back("login_prompt_" + std::to_string(i));
  }
  d.open = true;
}

void DrawLoginDialog(toolkit::Frame& f, const toolkit::Theme& t, LoginDialogState& d) {
  if (!d.ask) {
    return;
  }
  const ssh::LoginQuestion& q = d.ask->Question();
  bool confirmed = false;
  bool cancelled = false;
  toolkit::Modal(f, d.open, dialogBox(t, "login_dialog", kDialogWidth), [&](const Element&) {
    dialogHeader(f, t, Icons().iconServer, titleOf(q));
    const toolkit::TextStyle body{.size = 12, .color = t.Text, .wrap = true};
    toolkit::Text(f, introOf(q, d.hostName), body);
    if (!q.instruction.empty()) {
      toolkit::Text(f, q.instruction, body);
    }
    dialogError(f, t, q.refused);
    confirmed = promptFields(f, t, d, q);
    // Counted down after the fields are drawn, so they see 2, then 1, then 0, and focus is forced
    // in two frames.
    d.focusFrames = std::max(0, d.focusFrames - 1);
    if (q.canRemember && d.canStore) {
      toolkit::Checkbox(f, d.remember, "记住密码", "login_remember");
    }
    Style buttons;
    buttons.gap = 2 * spacing(t);
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      toolkit::Spacer(f);
      cancelled = secondaryButton(f, "取消").Clicked;
      // The button comes first in the expression so that it's drawn even when Enter has already
      // confirmed.
      confirmed =
          primaryButton(f, q.kind == Kind::Passphrase ? "确定" : "登录").Clicked || confirmed;
    });
  });
  // Acted on only after the modal is done, since finish resets the state its body reads. A confirm
  // wins over a cancel in the same frame.
  if (confirmed) {
    finish(d, ssh::LoginAnswer{d.replies, d.remember});
  } else if (cancelled || !d.open) {
    finish(d, std::nullopt);
  }
}

}  // namespace corvane::ui
