#include "session/forward_bridge.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/sockets.h"

namespace corvane::session {
namespace {

constexpr size_t kChunk = 256 << 10;

}  // namespace

ForwardBridge::ForwardBridge(ForwardEnds ends, Setup setup, std::function<void()> onEnd)
    : ends(std::move(ends)), onEnd(std::move(onEnd)) {
  inbound = std::thread([this, setup = std::move(setup)]() mutable { run(std::move(setup)); });
}

ForwardBridge::~ForwardBridge() {
  Stop();
  inbound.join();  // first: it is the one that starts `outbound`
  if (outbound.joinable()) {
    outbound.join();
  }
  if (ends.socket >= 0) {
    ::close(ends.socket);
  }
}

void ForwardBridge::Stop() {
  ForwardEnds cut;
  {
    std::lock_guard lock(mu);
    stopped = true;
    cut = ends;
  }
  if (cut.socket >= 0) {
    ::shutdown(cut.socket, SHUT_RDWR);
  }
  if (cut.channel) {
    cut.channel->Close();
  }
}

void ForwardBridge::run(Setup setup) {
  ::pthread_setname_np(::pthread_self(), "forward");
  ForwardEnds found;
  {
    std::lock_guard lock(mu);
    found = ends;
  }
  const util::Status ready = setup ? setup(found) : util::Status{};
  bool go = false;
  {
    std::lock_guard lock(mu);
    ends = found;
    go = ready && !stopped && ends.socket >= 0 && ends.channel != nullptr;
  }
  if (!go) {
    if (found.channel) {
      found.channel->Close();
    }
    threadDone();  // for the outbound thread that never started
    threadDone();
    return;
  }
  outbound = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "forward");
    channelToSocket();
    threadDone();
  });
  socketToChannel();
  threadDone();
}

// The local side's end-of-file becomes the channel's; a failed read cuts the connection.
void ForwardBridge::socketToChannel() {
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = ::recv(ends.socket, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got == 0) {
      ends.channel->FinishWriting();
      return;
    }
    if (got < 0 || !ends.channel->Write(std::string(buffer.data(), static_cast<size_t>(got)))) {
      ends.channel->Close();
      ::shutdown(ends.socket, SHUT_RDWR);
      return;
    }
  }
}

// The server's end-of-file ends the socket's sending half; a channel that ended outright (the
// server closed it, or the connection went) cuts the socket both ways.
void ForwardBridge::channelToSocket() {
  std::vector<char> buffer(kChunk);
  for (;;) {
    const size_t got = ends.channel->Read(buffer.data(), buffer.size());
    if (got == 0) {
      ::shutdown(ends.socket, ends.channel->Ended() ? SHUT_RDWR : SHUT_WR);
      return;
    }
    if (!platform::SendAll(ends.socket, std::string_view(buffer.data(), got))) {
      ends.channel->Close();
      ::shutdown(ends.socket, SHUT_RDWR);
      return;
    }
  }
}

void ForwardBridge::threadDone() {
  if (running.fetch_sub(1) != 1) {
    return;
  }
  // Both ways ended, by an end-of-file each or a cut: the channel sends what is still queued
  // and closes by itself.
  finished = true;
  if (onEnd) {
    onEnd();
  }
}

void BridgeSet::Start(ForwardEnds ends, ForwardBridge::Setup setup) {
  reapFinished();
  {
    // Made under the lock so a stop cannot slip in between; the bridge's start takes no lock
    // of this set.
    std::lock_guard lock(mu);
    if (!closed) {
      ++open;
      bridges.push_back(std::make_unique<ForwardBridge>(std::move(ends), std::move(setup), [this] {
        --open;
        if (onChange) {
          onChange();
        }
      }));
      ends = {};
    }
  }
  if (ends.channel) {
    ends.channel->Close();
  }
  if (ends.socket >= 0) {
    ::close(ends.socket);
  }
  if (onChange) {
    onChange();
  }
}

void BridgeSet::StopAll() {
  std::list<std::unique_ptr<ForwardBridge>> stopping;
  {
    std::lock_guard lock(mu);
    closed = true;
    stopping.swap(bridges);
  }
  for (const auto& bridge : stopping) {
    bridge->Stop();
  }
  stopping.clear();
}

void BridgeSet::reapFinished() {
  std::list<std::unique_ptr<ForwardBridge>> done;
  {
    std::lock_guard lock(mu);
    for (auto it = bridges.begin(); it != bridges.end();) {
      auto next = std::next(it);
      if ((*it)->Finished()) {
        done.splice(done.end(), bridges, it);
      }
      it = next;
    }
  }
  done.clear();  // joins threads that have ended, outside the lock
}

}  // namespace corvane::session
