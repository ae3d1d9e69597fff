#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace corvane::session {

// A question a start puts to the user and waits on: the user's answer, or the start being
// cancelled, ends the wait. The first answer counts; any thread may answer.
template <class Q, class A>
class UserQuestion {
 public:
  using AnswerType = A;

  // `refusal` is the answer a cancelled start takes.
  explicit UserQuestion(Q question, A refusal = A{})
      : question(std::move(question)), refusal(std::move(refusal)) {}

  const Q& Question() const { return question; }

  void Answer(A given) {
    {
      std::lock_guard lock(mu);
      if (answer) {
        return;
      }
      answer = std::move(given);
    }
    answered.notify_all();
  }

  bool Answered() const {
    std::lock_guard lock(mu);
    return answer.has_value();
  }

  A Wait(std::stop_token stop) {
    std::unique_lock lock(mu);
    answered.wait(lock, stop, [&] { return answer.has_value(); });
    if (!answer) {
      answer = refusal;  // cancelled: a late answer from the user changes nothing
    }
    return *answer;
  }

 private:
  const Q question;
  const A refusal;
  mutable std::mutex mu;
  std::condition_variable_any answered;
  std::optional<A> answer;  // under mu
};

}  // namespace corvane::session
