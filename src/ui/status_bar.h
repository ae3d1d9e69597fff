#pragma once

#include <string>

namespace corvane::ui {

// The status bar's one piece of state: the machine's address, looked up once when the view is
// built.
struct StatusBarState {
  std::string localIP;
};

}  // namespace corvane::ui
