// The production clock: one thread sleeps until the earliest timer and runs its callback.
#include "session/sync_clock.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane::session {
namespace {

// The thread's state lives apart from the clock: the last owner of a clock may be one of its
// own callbacks, and then the thread must outlive the clock object.
struct TimerState {
  std::mutex mu;
  std::condition_variable changed;
  bool stopping = false;
  SyncClock::TimerId nextId = 0;
  std::multimap<SyncTime, std::pair<SyncClock::TimerId, std::function<void()>>> timers;
};

void runTimers(const std::shared_ptr<TimerState>& st) {
  ::pthread_setname_np(::pthread_self(), "sync-timers");
  std::unique_lock lock(st->mu);
  while (!st->stopping) {
    if (st->timers.empty()) {
      st->changed.wait(lock);
      continue;
    }
    auto first = st->timers.begin();
    // A copy: the timer may be cancelled while the wait reads its time.
    if (const SyncTime due = first->first; due > std::chrono::steady_clock::now()) {
      st->changed.wait_until(lock, due);
      continue;
    }
    auto fire = std::move(first->second.second);
    st->timers.erase(first);
    lock.unlock();
    fire();
    fire = nullptr;  // whatever the callback holds is released outside the lock
    lock.lock();
  }
}

class SteadySyncClock final : public SyncClock {
 public:
  SteadySyncClock() : thread([st = state] { runTimers(st); }) {}
  ~SteadySyncClock() override {
    {
      std::lock_guard lock(state->mu);
      state->stopping = true;
    }
    state->changed.notify_all();
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // destroyed by its own callback: the loop ends on return
    } else {
      thread.join();
    }
  }

  SyncTime now() const override { return std::chrono::steady_clock::now(); }

  TimerId callAt(SyncTime when, std::function<void()> fire) override {
    TimerId id = 0;
    {
      std::lock_guard lock(state->mu);
      id = ++state->nextId;
      state->timers.emplace(when, std::pair{id, std::move(fire)});
    }
    state->changed.notify_all();
    return id;
  }

  void cancel(TimerId id) override {
    std::lock_guard lock(state->mu);
    for (auto it = state->timers.begin(); it != state->timers.end(); ++it) {
      if (it->second.first == id) {
        state->timers.erase(it);
        return;
      }
    }
  }

 private:
  std::shared_ptr<TimerState> state = std::make_shared<TimerState>();
  std::thread thread;
};

}  // namespace

std::shared_ptr<SyncClock> newSteadySyncClock() {
  return std::make_shared<SteadySyncClock>();
}

}  // namespace corvane::session
