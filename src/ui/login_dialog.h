#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/user_questions.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// A login's question on screen: the start it belongs to waits for the answer.
struct LoginDialogState {
  std::shared_ptr<session::LoginAsk> ask;
  std::string hostName;
  std::vector<std::string> replies;    // one for each prompt, as typed
  std::vector<std::string> inputKeys;  // the prompts' inputs, kept for as long as they show
  bool remember = false;
  bool canStore = false;  // the host is saved, so a password can be kept with it
  // The first field takes the keyboard in the dialog's first frames: the terminal, asked to take
  // it back as the previous question closed, may do so in the frame this one opens.
  int focusFrames = 2;
  bool open = false;
};

// Shows the question of `ask`, for the host called `hostName`; "记住密码" is offered when
// `canStore`.
void OpenLoginDialog(LoginDialogState& d, std::shared_ptr<session::LoginAsk> ask,
                     std::string hostName, bool canStore);

// Draws the dialog while it is open. The answer, or a cancel (the button, Escape or a click
// outside), goes to the waiting start and closes the dialog, wiping what was typed.
void DrawLoginDialog(toolkit::Frame& f, const toolkit::Theme& t, LoginDialogState& d);

}  // namespace corvane::ui
