/*
 * Turns host names into addresses with getaddrinfo, and adds the deadline and cancellation that
 * call lacks. ResolveBefore runs the blocking lookup in the background and waits on a shared
 * Lookup, which whichever side finishes last frees.
 */
#include "platform/resolve.h"

#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/background.h"

namespace corvane::platform {
namespace {

using Answer = std::expected<std::vector<Address>, std::string>;

// Shared by the waiter and the lookup thread, which may outlive the waiter.
struct Lookup {
  std::mutex mu;
  // The _any variant is needed because it can also wait on a stop token.
  std::condition_variable_any answered;
  std::optional<Answer> answer;
};

}  // namespace

Answer SystemResolve(const std::string& host, const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    return std::unexpected(std::string(::gai_strerror(rc)));
  }
  // Frees the list on every way out, also when growing the vector throws.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  std::vector<Address> addresses;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    Address a{.family = ai->ai_family,
              .socketType = ai->ai_socktype,
              .protocol = ai->ai_protocol,
              .length = ai->ai_addrlen};
    std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
    addresses.push_back(a);
  }
  return addresses;
}

Answer ResolveBefore(const Resolver& resolve, const std::string& host, const std::string& service,
                     std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  if (stop.stop_requested()) {
    return std::unexpected(std::string("cancelled"));
  }
  auto lookup = std::make_shared<Lookup>();
  Resolver run = resolve ? resolve : Resolver(SystemResolve);
  // Everything is captured by value, as the caller's references may be gone before the lookup
  // ends.
  RunInBackground("lookup", [lookup, run, host, service] {
    Answer answer = run(host, service);
    {
      // Storing under the lock keeps the waiter from missing the notification between its check
      // and its sleep.
      std::lock_guard lock(lookup->mu);
      lookup->answer = std::move(answer);
    }
    lookup->answered.notify_all();
  });
  std::unique_lock lock(lookup->mu);
  // Returns whether an answer is there, so one that arrives right at the deadline still counts.
  if (lookup->answered.wait_until(lock, stop, deadline,
                                  [&] { return lookup->answer.has_value(); })) {
    return std::move(*lookup->answer);
  }
  return std::unexpected(std::string(stop.stop_requested() ? "cancelled" : "timed out"));
}

}  // namespace corvane::platform
