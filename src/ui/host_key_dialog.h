#pragma once

#include <memory>

#include "session/user_questions.h"

namespace corvane::ui {

// The first-contact question on screen: the start it belongs to waits for the answer.
struct HostKeyDialogState {
  std::shared_ptr<session::HostKeyAsk> ask;
  std::string hostName;
  bool open = false;
};

}  // namespace corvane::ui
