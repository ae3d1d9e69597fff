/*
 * Closes terminal tabs whose connection start hangs and checks that the caller is not held up and
 * nothing leaks. The test pairs each hanging step with each way of closing, all on one AppView, so
 * a round must leave the workspace as it found it. Thread names, a weak pointer and the count of
 * open descriptors show what is left behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

#include "support/hung_start.h"
#include "support/own_resources.h"
#include "support/temp_home.h"
#include "support/wait.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using testing::Hang;

enum class Closing { Tab, Others, All };

const char* describe(Closing how) {
  switch (how) {
    case Closing::Tab:
      return "closing the tab";
    case Closing::Others:
      return "closing the other tabs";
    case Closing::All:
      return "closing everything";
  }
  return "";
}

// The workspace holds the overview, the hanging tab and a never-started local tab.
void closeHangingTab(AppView& view, Closing how) {
  switch (how) {
    case Closing::Tab:
      return view.closeTab(1);
    case Closing::Others:
      return view.closeOtherTabs(2);
    case Closing::All:
      return view.CloseAll();
  }
}

WorkspaceTab terminalTab(std::shared_ptr<session::TerminalSession> s) {
  WorkspaceTab tab;
  tab.Type = TabTypeTerminal;
  tab.Title = s->Host->Name;
  tab.Session = std::move(s);
  return tab;
}

class CloseWhileConnecting : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { view.CloseAll(); }

  testing::TempHome home;
  AppView view;
};

// The window never waits for a start: whatever step it hangs at, closing its tab returns at once,
// and the start's thread ends soon after, leaving nothing open.
TEST_F(CloseWhileConnecting, ClosingReturnsAtOnceAndTheStartEndsSoonAfter) {
  for (Hang where : {Hang::Lookup, Hang::Handshake, Hang::SftpReply}) {
    for (Closing how : {Closing::Tab, Closing::Others, Closing::All}) {
      SCOPED_TRACE(testing::Describe(where) + ", " + describe(how));
      // Counted before the round creates anything, as the figure to return to at its end.
      const size_t fds = testing::OpenFds();
      auto hung = std::make_unique<testing::HungStart>(where);
      auto hanging = session::NewTerminalSession(hung->Host());
      // The options must be in place before Start, which dials with them.
      hanging->dialOptions = hung->Options();
      auto local = std::make_shared<model::Host>();
      local->Name = "本地终端";
      local->AuthType = model::auth_type::Local;
      view.tabs.push_back(terminalTab(hanging));
      view.tabs.push_back(terminalTab(session::NewTerminalSession(local)));
      hanging->Start();
      std::weak_ptr<session::TerminalSession> started = hanging;
      // Drops the test's own reference, so the weak pointer expires once the tab and the start's
      // thread have let go.
      hanging.reset();
      ASSERT_TRUE(hung->Reached());

      auto began = std::chrono::steady_clock::now();
      closeHangingTab(view, how);
      EXPECT_LT(std::chrono::steady_clock::now() - began, 100ms);
      // The overview stays in each case; the first two ways also leave the local tab.
      EXPECT_EQ(view.tabs.size(), how == Closing::All ? 1u : 2u);

      // Waits while the peer is still hanging. Releasing it first could let the start finish by
      // itself and hide a close that failed to stop it.
      ASSERT_TRUE(testing::WaitFor([] { return testing::ThreadsNamed("start") == 0; }));
      EXPECT_TRUE(started.expired());
      view.CloseAll();
      hung->Release();
      // A lookup thread may last until the release, so it is awaited only now, before the
      // descriptors are compared.
      ASSERT_TRUE(testing::WaitFor([] { return testing::ThreadsNamed("lookup") == 0; }));
      hung.reset();
      EXPECT_EQ(testing::OpenFds(), fds);
    }
  }
}

}  // namespace
}  // namespace corvane::ui
