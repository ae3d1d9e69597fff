/*
 * Drives an EventLoop through SDL's real event queue. Each test produces wake-ups, posted work or
 * a system event, then calls Round, which waits at most 50 ms and afterwards runs the posted work
 * on the calling thread. The result of Round tells a wake-up (true) from a wait that ran to its
 * deadline (false). Threads that wake or post are joined before the round, so the outcome does not
 * depend on timing.
 */
#include "toolkit/event_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvane::toolkit {
namespace {

// The loop needs SDL's event queue only, not a display.
class Loop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  // One round of the loop that cannot block the test for long.
  bool Round(std::vector<Uint32>* events = nullptr) {
    bool woken = loop.Wait(Clock::now() + std::chrono::milliseconds(50), [&](const SDL_Event& e) {
      if (events != nullptr) {
        events->push_back(e.type);
      }
    });
    loop.RunPosted();
    return woken;
  }

  EventLoop loop;
};

TEST_F(Loop, ManyWakeUpsFromManyThreadsMakeOneRound) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 100; ++i) {
        loop.Wake();
      }
    });
  }
  // Destroying the jthreads joins them, so all 800 wake-ups have been made before the first round.
  threads.clear();
  std::vector<Uint32> others;
  EXPECT_TRUE(Round(&others));
  EXPECT_TRUE(others.empty()) << "wake-ups are not handed out as events";
  EXPECT_FALSE(Round()) << "nothing is left over for a second round";
}

TEST_F(Loop, PostedWorkRunsOnTheLoopThreadInOrder) {
  std::vector<int> ran;
  std::thread::id ranOn;
  std::jthread poster([&] {
    for (int i = 0; i < 3; ++i) {
      loop.Post([&, i] {
        ran.push_back(i);
        ranOn = std::this_thread::get_id();
      });
    }
  });
  poster.join();
  EXPECT_TRUE(Round());
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(Loop, SystemEventsGoToTheHandlerAndTheDeadlineEndsAnIdleWait) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  SDL_PushEvent(&event);
  std::vector<Uint32> events;
  // A system event reaches the handler but is no wake-up, so the wait still runs to its deadline
  // and returns false.
  EXPECT_FALSE(Round(&events));
  EXPECT_EQ(events, std::vector<Uint32>{SDL_KEYDOWN});
  events.clear();
  EXPECT_FALSE(Round(&events));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace corvane::toolkit
