#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/message_box.h"

namespace corvane::session {

// A question a file operation puts to the user. The view asks it over the window on the UI
// thread and calls `answered` there with the index of the button chosen, or nothing when the box
// could not be shown; `answered` only starts work, it never waits for it.
struct FileQuestion {
  toolkit::MessageBox box;
  std::function<void(std::optional<int>)> answered;
};

// "删除 <name>？" with "删除" and "取消", where "取消" is the default: what is deleted is gone.
toolkit::MessageBox DeleteQuestion(std::string title, const std::string& name, std::string detail);

// A short-lived message in the file panel, such as why a delete failed. `serial` counts the
// notices, so the view knows a new one even when its text repeats; `shownAt` is the frame time
// the view first showed it (negative until then).
struct PanelNotice {
  std::string text;
  std::uint64_t serial = 0;
  double shownAt = -1;
};

}  // namespace corvane::session
