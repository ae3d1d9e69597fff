#pragma once

#include <functional>
#include <string>

namespace corvane::platform {

// Runs `work` on a thread that its caller never waits for, so a thread that must not block
// (the UI thread) can leave behind work that may hang on the network. The process owns these
// threads: one that has ended is joined when the next one starts, and every one still running
// is waited for at exit. `work` must keep alive whatever it touches and is destroyed on its own
// thread. `name` (at most 15 bytes) is how the system's tools show the thread.
void RunInBackground(const std::string& name, std::function<void()> work);

}  // namespace corvane::platform
