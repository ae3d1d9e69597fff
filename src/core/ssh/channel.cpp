#include "core/ssh/channel.h"

#include <algorithm>

namespace corvane::ssh {
Channel::Channel(std::shared_ptr<platform::Wakeup> wake, Carries carries)
    : wake(std::move(wake)), carries(carries) {}

size_t Channel::Read(char* out, size_t capacity) {
  std::unique_lock lock(mu);
  changed.wait(lock, [&] { return !in.Empty() || ended || serverFinished; });
  bool wasFull = in.Size() >= kReadLimit;
  size_t n = !in.Empty() ? in.Take(out, capacity) : inErr.Take(out, capacity);
  lock.unlock();
  if (wasFull) {
    wake->Signal();  // the I/O thread paused reading this channel; there is room again
  }
  return n;
}

util::Result<size_t> Channel::Write(std::string bytes,
                                    std::chrono::steady_clock::time_point deadline) {
  size_t size = bytes.size();
  std::unique_lock lock(mu);
  bool room = changed.wait_until(lock, deadline, [&] {
    return outgoingBytes < kWriteLimit || ended || closeRequested || finishWriting;
  });
  if (ended || closeRequested || finishWriting) {
    return util::Fail("EOF", util::ErrorKind::EndOfStream);
  }
  if (!room) {
    return util::Fail("the peer took no data in time");
  }
  outgoingBytes += size;
  outgoing.push_back(std::move(bytes));
  lock.unlock();
  wake->Signal();
  return size;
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

void Channel::FinishWriting() {
  {
    std::lock_guard lock(mu);
    finishWriting = true;
  }
  changed.notify_all();
  wake->Signal();
}

bool Channel::Ended() const {
  std::lock_guard lock(mu);
  return ended;
}

std::optional<int> Channel::ExitStatus() const {
  std::lock_guard lock(mu);
  return exitStatus;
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

bool Channel::pump(ssh_session session, std::span<char> scratch) {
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
    pumpReads(scratch);
  }
  if (!closing && !done(session)) {
    return true;
  }
  // libssh keeps a freed channel until the server's close arrives; data that comes meanwhile
  // must not reach this object, which may be gone by then.
  ssh_remove_channel_callbacks(handle, &callbacks);
  ssh_channel_send_eof(handle);
  ssh_channel_close(handle);
  ssh_channel_free(handle);
  handle = nullptr;
  std::unique_lock lock(mu);
  end(lock);
  return false;
}

bool Channel::done(ssh_session session) {
  bool exited = false;
  {
    std::lock_guard lock(mu);
    exited = exitReported;
  }
  const bool serverEof = ssh_channel_is_eof(handle) != 0;
  if (serverEof && carries == Carries::Stream) {
    {
      std::lock_guard lock(mu);
      serverFinished = true;
    }
    changed.notify_all();
  }
  // A server may end the output before it reports how the program ended: the report decides
  // whether the program exited or the connection was lost, so the channel waits for it, or for
  // the server's close. A stream is done once both sides have sent their end-of-file.
  const bool bothEnded = serverEof && (carries == Carries::Program ? exited : eofSent);
  return bothEnded || ssh_channel_is_closed(handle) || !ssh_is_connected(session);
}

// Takes queued writes one at a time, so the bytes are handed to libssh without another copy
// and without our lock held while it encrypts them.
void Channel::pumpWrites() {
  for (;;) {
    if (sendingPos == sending.size() && !takeNextWrite()) {
      return;
    }
    size_t n = std::min<size_t>(sending.size() - sendingPos, ssh_channel_window_size(handle));
    if (n == 0) {
      return;
    }
    int written = ssh_channel_write(handle, sending.data() + sendingPos, static_cast<uint32_t>(n));
    if (written <= 0) {
      return;
    }
    sendingPos += static_cast<size_t>(written);
  }
}

// False when nothing is queued; a stream whose writer finished then sends its end-of-file.
bool Channel::takeNextWrite() {
  bool took = false;
  bool finishNow = false;
  {
    std::lock_guard lock(mu);
    took = !outgoing.empty();
    if (took) {
      sending = std::move(outgoing.front());
      outgoing.pop_front();
      outgoingBytes -= sending.size();
    } else {
      finishNow = finishWriting && !eofSent;
    }
  }
  if (finishNow) {
    eofSent = ssh_channel_send_eof(handle) == SSH_OK;
  }
  if (took) {
    sendingPos = 0;
    changed.notify_all();
  }
  return took;
}

// libssh hands over data wherever it processes a packet, also inside a poll nested in another
// call, so data can never sit in its buffers unseen. When our queue is full the data is left
// with libssh, which then stops widening the window, and pumpReads collects it later.
int Channel::onData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr,
                    void* userdata) {
  auto* self = static_cast<Channel*>(userdata);
  {
    std::lock_guard lock(self->mu);
    if (self->in.Size() >= kReadLimit) {
      return 0;
    }
    (isStderr ? self->inErr : self->in).Append(std::string_view(static_cast<char*>(data), len));
  }
  self->changed.notify_all();
  return static_cast<int>(len);
}

void Channel::onExitStatus(ssh_session, ssh_channel, int status, void* userdata) {
  auto* self = static_cast<Channel*>(userdata);
  std::lock_guard lock(self->mu);
  self->exitReported = true;
  self->exitStatus = status;
}

void Channel::onExitSignal(ssh_session, ssh_channel, const char*, int, const char*, const char*,
                           void* userdata) {
  auto* self = static_cast<Channel*>(userdata);
  std::lock_guard lock(self->mu);
  self->exitReported = true;
}

void Channel::attach(ssh_channel channel) {
  handle = channel;
  ssh_callbacks_init(&callbacks);
  callbacks.userdata = this;
  callbacks.channel_data_function = &Channel::onData;
  callbacks.channel_exit_status_function = &Channel::onExitStatus;
  callbacks.channel_exit_signal_function = &Channel::onExitSignal;
  ssh_set_channel_callbacks(handle, &callbacks);
}

// Collects what libssh kept while our queue was full. Asking for a whole window's worth also
// makes libssh keep the receive window that large; its own default (about 1 MB, topped up only
// when half is used) caps a download at roughly half a megabyte per round trip.
void Channel::pumpReads(std::span<char> scratch) {
  for (int isStderr : {0, 1}) {
    while (wantsRead()) {
      int n = ssh_channel_read_timeout(handle, scratch.data(),
                                       static_cast<uint32_t>(scratch.size()), isStderr, 0);
      if (n <= 0) {
        break;
      }
      {
        std::lock_guard lock(mu);
        (isStderr ? inErr : in).Append(std::string_view(scratch.data(), static_cast<size_t>(n)));
      }
      changed.notify_all();
    }
  }
}

}  // namespace corvane::ssh
