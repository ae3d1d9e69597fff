#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::platform {

// A question: what is asked, and the labels of its buttons.
struct DesktopQuestion {
  std::string title;
  std::string message;
  std::string detail;               // shown below the message; may be empty
  std::string confirm;              // chosen by Enter unless `enterCancels`
  std::string cancel;               // chosen by Escape or by closing the box
  bool enterCancels = false;        // for questions whose safe answer is the default
  std::vector<std::string> others;  // further buttons, each label unlike the rest
  std::string parentWindow;         // the owner window as "x11:<hex id>"; empty: none
};

// The answers besides the buttons in `others`, which answer kFirstOther + their index.
constexpr int kConfirmed = 0;
constexpr int kCancelled = 1;
constexpr int kFirstOther = 2;

// Asks through the desktop's own question box (zenity), which draws every script its fonts
// cover, and blocks until it is answered. Nothing when no such program is installed, it could not
// show itself (no display it can open), or the stop was requested, so the caller can ask another
// way.
std::optional<int> AskDesktopQuestion(const DesktopQuestion& question,
                                      const std::stop_token& stop = {});

}  // namespace corvane::platform
