#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "core/ssh/client.h"

namespace corvane::session {

// The first-contact question about a server's host key, put by a start to the user. The start
// waits on it; the user's answer, or the start being cancelled, ends the wait. The first answer
// counts; any thread may answer.
class HostKeyAsk {
 public:
  explicit HostKeyAsk(ssh::HostKeyQuestion question) : question(std::move(question)) {}

  const ssh::HostKeyQuestion& Question() const { return question; }
  void Answer(bool trust);
  bool Answered() const;
  // True when the user trusts the key; a stop request answers no.
  bool Wait(std::stop_token stop);

 private:
  const ssh::HostKeyQuestion question;
  mutable std::mutex mu;
  std::condition_variable_any answered;
  std::optional<bool> answer;  // under mu
};

}  // namespace corvane::session
