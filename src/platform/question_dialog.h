#pragma once

#include <optional>
#include <string>

namespace corvane::platform {

// A yes-or-no question: what is asked, and the labels of its two buttons.
struct DesktopQuestion {
  std::string title;
  std::string message;
  std::string detail;        // shown below the message; may be empty
  std::string confirm;       // the first button, chosen by Enter
  std::string cancel;        // the second button, chosen by Escape or by closing the box
  std::string parentWindow;  // the owner window as "x11:<hex id>"; empty: none
};

// Asks through the desktop's own question box (zenity), which draws every script its fonts
// cover, and blocks until it is answered: true for the first button. Nothing when no such
// program is installed or it could not ask, so the caller can ask another way.
std::optional<bool> AskDesktopQuestion(const DesktopQuestion& question);

}  // namespace corvane::platform
