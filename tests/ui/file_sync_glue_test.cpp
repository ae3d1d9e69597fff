#include "ui/file_sync_glue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace corvane::ui {
namespace {

// A remote session's target; the session is never started, its listing latency is a stand-in.
session::fileSyncTarget followed(std::shared_ptr<session::TerminalSession> s, bool on) {
  session::fileSyncTarget t;
  t.Enabled = on;
  t.WindowFocused = t.PanelVisible = t.Connected = true;
  t.Session = std::move(s);
  t.Dir = "/srv";
  return t;
}

// A target handed over while another thread is still handing over an older one must end up
// with the controller: the older one never lands last.
TEST(FileSyncLink, TheNewestTargetLandsLastWhateverTheThreadsInterleave) {
  auto host = std::make_shared<model::Host>();
  host->AuthType = model::auth_type::Password;
  auto s = session::NewTerminalSession(host);
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first = true;
  // Read by the controller while it takes a target in, before its lock: the first reading
  // holds that hand-over up.
  s->testListLatency = [&, released] {
    if (first.exchange(false)) {
      entered.set_value();
      released.wait();
    }
    return std::chrono::steady_clock::duration{};
  };
  std::atomic<int> activations = 0;
  FileSyncLink link;
  link.controller = session::newFileSyncController(
      {}, {},
      [&](const std::shared_ptr<session::TerminalSession>&, session::fileRefreshMode,
          session::RefreshCallback) { ++activations; });

  std::thread older([&] { link.applyFileSyncTarget(followed(s, true)); });
  entered.get_future().wait();
  link.applyFileSyncTarget(followed(s, false));  // automatic refresh turned off meanwhile
  release.set_value();
  older.join();
  ASSERT_EQ(activations, 1);

  // Were the controller still on the older target, turning it on again would be no news to it.
  link.applyFileSyncTarget(followed(s, true));
  EXPECT_EQ(activations, 2);
  link.controller->Stop();
}

}  // namespace
}  // namespace corvane::ui
