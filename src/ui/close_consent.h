#pragma once

#include <functional>

namespace corvane::ui {

// What the user already agreed to lose in a close that was asked about: a close tried again
// after the answer does not ask the same question twice.
struct CloseConsent {
  bool endPrograms = false;   // terminals' running programs end
  bool cutTransfers = false;  // a session's running transfers stop
  bool discardEdits = false;  // unsaved files lose their edits
};

// Tries a close again with what the user has agreed to by now.
using CloseRetry = std::function<void(CloseConsent)>;

}  // namespace corvane::ui
