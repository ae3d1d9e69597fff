#include "platform/background.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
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
  // objects; a thread may start another while it ends, hence the rounds.
  ~Owner() {
    for (;;) {
      std::vector<Owned> all;
      {
        std::lock_guard lock(mu);
        all.swap(threads);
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
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([name, work = std::move(work), ended]() mutable {
      ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
      work();
      work = nullptr;  // what it kept alive goes here, not in a later join
      ended->store(true, std::memory_order_release);
    });
    std::vector<Owned> finished;
    {
      std::lock_guard lock(mu);
      auto firstRunning = std::partition(threads.begin(), threads.end(), [](const Owned& o) {
        return o.ended->load(std::memory_order_acquire);
      });
      std::move(threads.begin(), firstRunning, std::back_inserter(finished));
      threads.erase(threads.begin(), firstRunning);
      threads.push_back({std::move(thread), std::move(ended)});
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

  std::mutex mu;
  std::vector<Owned> threads;
};

Owner& owner() {
  static Owner instance;
  return instance;
}

}  // namespace

void RunInBackground(const std::string& name, std::function<void()> work) {
  owner().Run(name, std::move(work));
}

}  // namespace corvane::platform
