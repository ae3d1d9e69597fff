#include "core/ssh/channel.h"

#include <array>

namespace corvane::ssh {
namespace {

constexpr size_t kChunk = 64 << 10;

}  // namespace

Channel::Channel(std::shared_ptr<platform::Wakeup> wake) : wake(std::move(wake)) {}

size_t Channel::Read(char* out, size_t capacity) {
  std::unique_lock lock(mu);
  changed.wait(lock, [&] { return !in.Empty() || ended; });
  bool wasFull = in.Size() >= kReadLimit;
  size_t n = !in.Empty() ? in.Take(out, capacity) : inErr.Take(out, capacity);
  lock.unlock();
  if (wasFull) {
    wake->Signal();  // the I/O thread paused reading this channel; there is room again
  }
  return n;
}

util::Result<size_t> Channel::Write(std::string_view bytes) {
  std::unique_lock lock(mu);
  changed.wait(lock, [&] { return out.Size() < kWriteLimit || ended || closeRequested; });
  if (ended || closeRequested) {
    return util::Fail("EOF", util::ErrorKind::EndOfStream);
  }
  out.Append(bytes);
  lock.unlock();
  wake->Signal();
  return bytes.size();
}

void Channel::Close() {
  {
    std::lock_guard lock(mu);
    if (closeRequested) {
      return;
    }
    closeRequested = true;
  }
  changed.notify_all();
  wake->Signal();
}

bool Channel::Ended() const {
  std::lock_guard lock(mu);
  return ended;
}

void Channel::end(std::unique_lock<std::mutex>& lock) {
  ended = true;
  lock.unlock();
  changed.notify_all();
}

bool Channel::wantsRead() const {
  std::lock_guard lock(mu);
  return in.Size() < kReadLimit;
}

bool Channel::pump(ssh_session session) {
  if (handle == nullptr) {
    return false;
  }
  bool closing = false;
  {
    std::lock_guard lock(mu);
    closing = closeRequested;
  }
  if (!closing) {
    pumpWrites();
    pumpReads();
  }
  bool finished = closing || ssh_channel_is_eof(handle) || ssh_channel_is_closed(handle) ||
                  !ssh_is_connected(session);
  if (!finished) {
    return true;
  }
  ssh_channel_send_eof(handle);
  ssh_channel_close(handle);
  ssh_channel_free(handle);
  handle = nullptr;
  std::unique_lock lock(mu);
  end(lock);
  return false;
}

void Channel::pumpWrites() {
  std::array<char, kChunk> chunk;
  for (;;) {
    size_t window = ssh_channel_window_size(handle);
    size_t n = 0;
    {
      std::lock_guard lock(mu);
      std::string_view pending = out.Front();
      n = std::min({pending.size(), window, chunk.size()});
      pending.copy(chunk.data(), n);
    }
    if (n == 0) {
      return;
    }
    int written = ssh_channel_write(handle, chunk.data(), static_cast<uint32_t>(n));
    if (written <= 0) {
      return;
    }
    {
      std::lock_guard lock(mu);
      out.Pop(static_cast<size_t>(written));
    }
    changed.notify_all();
  }
}

void Channel::pumpReads() {
  std::array<char, kChunk> chunk;
  for (int isStderr : {0, 1}) {
    while (wantsRead()) {
      int n = ssh_channel_read_nonblocking(handle, chunk.data(), chunk.size(), isStderr);
      if (n <= 0) {
        break;
      }
      {
        std::lock_guard lock(mu);
        (isStderr ? inErr : in).Append(std::string_view(chunk.data(), static_cast<size_t>(n)));
      }
      changed.notify_all();
    }
  }
}

}  // namespace corvane::ssh
