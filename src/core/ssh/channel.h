#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/ssh/byte_queue.h"
#include "core/util/error.h"
#include "platform/wakeup.h"

namespace corvane::ssh {

class Connection;

// One SSH channel as the rest of the program sees it: two byte queues that the connection's
// I/O thread fills and drains. Reads and writes block on these queues, never on libssh, so a
// slow consumer or a stalled server never holds up another channel or the keep-alive.
class Channel {
 public:
  // What a channel carries. A program's channel ends once the server says how the program
  // ended; a stream (a forwarded connection) reports no exit, and each side ends its half of
  // it with an end-of-file.
  enum class Carries { Program, Stream };

  explicit Channel(std::shared_ptr<platform::Wakeup> wake, Carries carries = Carries::Program);
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Blocks until data is there or the channel has ended; 0 means the end, and for a stream also
  // the server's end-of-file. Standard output comes first; what the server sent on standard
  // error follows once standard output has ended.
  size_t Read(char* out, size_t capacity);

  // Queues the bytes for sending, waiting while too much is already queued. Fails with
  // ErrorKind::EndOfStream once the channel is closed or has ended, and when the queue has no
  // room by the deadline (a server that stopped reading).
  util::Result<size_t> Write(std::string bytes, std::chrono::steady_clock::time_point deadline =
                                                    std::chrono::steady_clock::time_point::max());

  // Sends end-of-file and closes the channel; data already received can still be read.
  void Close();

  // Sends end-of-file once every queued write has gone out, and keeps reading: the half-close
  // of a stream whose local side finished sending. Writes fail from then on.
  void FinishWriting();

  bool Ended() const;

  // The exit status the server reported for the channel's program; none while it runs, and
  // none when it ended without one (killed by a signal, or the connection was lost).
  std::optional<int> ExitStatus() const;

 private:
  friend class Connection;

  static constexpr size_t kReadLimit = 4 << 20;  // stop reading from libssh beyond this
  static constexpr size_t kWriteLimit = 1 << 20;

  // The I/O thread's side. Takes ownership of the libssh channel and receives its data.
  void attach(ssh_channel channel);
  static int onData(ssh_session session, ssh_channel channel, void* data, uint32_t len,
                    int isStderr, void* userdata);
  static void onExitStatus(ssh_session session, ssh_channel channel, int status, void* userdata);
  static void onExitSignal(ssh_session session, ssh_channel channel, const char* signal, int core,
                           const char* errmsg, const char* lang, void* userdata);
  // Returns false once the channel is finished with libssh. `scratch`
  // is the I/O thread's receive buffer; its size is the receive window asked for.
  bool pump(ssh_session session, std::span<char> scratch);
  void pumpWrites();
  bool takeNextWrite();
  void pumpReads(std::span<char> scratch);
  void end(std::unique_lock<std::mutex>& lock);
  bool wantsRead() const;
  // Whether the channel is done with libssh, once its reads and writes are pumped.
  bool done(ssh_session session);

  std::shared_ptr<platform::Wakeup> wake;
  const Carries carries;
  ssh_channel handle = nullptr;  // touched by the I/O thread only
  ssh_channel_callbacks_struct callbacks{};

  mutable std::mutex mu;
  std::condition_variable changed;
  ByteQueue in;
  ByteQueue inErr;
  std::deque<std::string> outgoing;
  size_t outgoingBytes = 0;
  bool ended = false;
  bool closeRequested = false;
  bool finishWriting = false;   // FinishWriting was called
  bool serverFinished = false;  // the server's end-of-file arrived, for a stream's reader
  bool exitReported = false;    // by status or by signal
  std::optional<int> exitStatus;

  std::string sending;  // I/O thread only: the write being handed to libssh
  size_t sendingPos = 0;
  bool eofSent = false;  // I/O thread only
};

}  // namespace corvane::ssh
