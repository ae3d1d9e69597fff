#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace corvane::toolkit {

// Removes the listener it was returned for; safe to call more than once, and after the
// listener list is gone.
using RemoveListener = std::function<void()>;

// Listeners of one event. A listener may remove itself, or others, while being called.
template <class... Args>
class Listeners {
 public:
  using Fn = std::function<bool(Args...)>;

  RemoveListener Add(Fn fn) {
    std::lock_guard lock(list->mu);
    int id = ++list->lastId;
    list->entries.emplace_back(id, std::make_shared<Fn>(std::move(fn)));
    std::weak_ptr<List> weak = list;
    return [weak, id] {
      if (auto l = weak.lock()) {
        std::lock_guard lock(l->mu);
        std::erase_if(l->entries, [id](const auto& e) { return e.first == id; });
      }
    };
  }

  // Calls every listener; false as soon as one answers false (the request is refused).
  bool Fire(Args... args) const {
    std::vector<std::shared_ptr<Fn>> calls;
    {
      std::lock_guard lock(list->mu);
      for (const auto& e : list->entries) {
        calls.push_back(e.second);
      }
    }
    for (const auto& fn : calls) {
      if (!(*fn)(args...)) {
        return false;
      }
    }
    return true;
  }

  size_t Count() const {
    std::lock_guard lock(list->mu);
    return list->entries.size();
  }

 private:
  struct List {
    std::mutex mu;
    int lastId = 0;
    std::vector<std::pair<int, std::shared_ptr<Fn>>> entries;
  };
  std::shared_ptr<List> list = std::make_shared<List>();
};

}  // namespace corvane::toolkit
