#include "platform/background.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

class Owner {
 public:
  Owner() = default;
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  // At exit: whatever is still running is waited for, so no thread outlives the program's
  // objects; a thread may start another while it ends, hence the rounds. Work handed over after
  // that, by a thread this owner does not own, is parked.
  void JoinAll() {
    for (;;) {
      std::vector<Owned> all;
      {
        std::lock_guard lock(mu);
        all.swap(threads);
        closed = all.empty();
      }
      if (all.empty()) {
        return;
      }
      for (Owned& owned : all) {
        owned.thread.join();
      }
    }
  }

  void Run(const std::string& name, std::function<void()> work) {
    std::vector<Owned> finished;
    {
      // Started and kept under one lock, so that JoinAll's last round sees it or it is parked.
      std::lock_guard lock(mu);
      if (closed) {
        parked.push_back(std::move(work));
        return;
      }
      auto firstRunning = std::partition(threads.begin(), threads.end(), [](const Owned& o) {
        return o.ended->load(std::memory_order_acquire);
      });
      std::move(threads.begin(), firstRunning, std::back_inserter(finished));
      threads.erase(threads.begin(), firstRunning);
      threads.push_back(start(name, std::move(work)));
    }
    for (Owned& owned : finished) {
      owned.thread.join();
    }
  }

 private:
  struct Owned {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };

  static Owned start(const std::string& name, std::function<void()> work) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([name, work = std::move(work), ended]() mutable {
      ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
      work();
      work = nullptr;  // what it kept alive goes here, not in a later join
      ended->store(true, std::memory_order_release);
    });
    return {std::move(thread), std::move(ended)};
  }

  std::mutex mu;
  std::vector<Owned> threads;
  bool closed = false;
  // Work handed over once the program is ending: neither run nor destroyed, as what it keeps
  // alive must not end on the thread that handed it over, which it may have to join.
  std::vector<std::function<void()>> parked;
};

// Never destroyed: a thread the owner does not own may still hand over work while the program's
// statics go away.
Owner& owner() {
  static Owner* instance = [] {
    auto* made = new Owner;
    std::atexit([] { owner().JoinAll(); });
    return made;
  }();
  return *instance;
}

}  // namespace

void RunInBackground(const std::string& name, std::function<void()> work) {
  owner().Run(name, std::move(work));
}

}  // namespace corvane::platform
