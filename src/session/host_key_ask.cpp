#include "session/host_key_ask.h"

namespace corvane::session {

void HostKeyAsk::Answer(bool trust) {
  {
    std::lock_guard lock(mu);
    if (answer) {
      return;
    }
    answer = trust;
  }
  answered.notify_all();
}

bool HostKeyAsk::Answered() const {
  std::lock_guard lock(mu);
  return answer.has_value();
}

bool HostKeyAsk::Wait(std::stop_token stop) {
  std::unique_lock lock(mu);
  answered.wait(lock, stop, [&] { return answer.has_value(); });
  if (!answer) {
    answer = false;  // cancelled: a late answer from the user changes nothing
  }
  return *answer;
}

}  // namespace corvane::session
