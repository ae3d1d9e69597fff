#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/wakeup.h"

namespace corvane::platform {

// Where the instance for a data folder listens: in $XDG_RUNTIME_DIR, which only the user may
// enter, under a name drawn from the folder, so that starts with other homes (other users, tests)
// never meet; else in the data folder itself.
std::string InstanceSocketPath(const std::string& dataDir);

// One running program per data folder. The first start listens on a Unix socket; a later start
// of the same user hands its request (any text; empty to bring the window to the front) to it and
// ends. The socket file is readable by its owner only, and a request from another user is
// dropped.
class SingleInstance {
 public:
  // Becomes the instance listening at `socketPath`, or hands `request` to the one that listens
  // there, and then gives null. A socket file that nobody listens on is replaced. The error says
  // why neither could be done: a path too long for a socket, a folder that cannot be written, an
  // instance that took the request but did not answer.
  static std::expected<std::unique_ptr<SingleInstance>, std::string> Claim(
      const std::string& socketPath, std::string_view request);

  // Stops listening, joins the listener and removes the socket file.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts the listener thread, which gives each request to `onRequest` on itself: the callback
  // only queues it. Later starts that came before this call wait for it. Call once.
  void Serve(std::function<void(std::string)> onRequest);

 private:
  SingleInstance(int listenFd, std::string path) : listenFd(listenFd), path(std::move(path)) {}
  void listen(const std::function<void(std::string)>& onRequest);
  void answer(int client, const std::function<void(std::string)>& onRequest);

  int listenFd;
  std::string path;
  Wakeup stop;
  std::thread listener;
};

}  // namespace corvane::platform
