#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/forward.h"
#include "core/ssh/connection_io.h"

namespace corvane::session {

class ForwardRunner;

enum class ForwardState {
  Off,        // stopped by the user
  Waiting,    // on, with no connection to run over
  Starting,   // asking the server, or binding the port
  Listening,  // accepting connections
  Failed,     // could not start; see the reason
};

// One forward as the session header shows it.
struct ForwardStatus {
  model::Forward forward;
  bool saved = false;  // from the host's record, not added for this session only
  ForwardState state = ForwardState::Waiting;
  std::string reason;  // why it failed
  int port = 0;        // the port it listens on once listening
  int connections = 0;
};

// The port forwards of one session: those of the host's record, and those the user added while
// it runs. Each runs over the session's connection while it is on; the set follows the
// connection as it comes, goes and comes back after a reconnect. No call waits on the network
// or on a thread: starting and stopping happen in the background, and `onChange` asks for a
// frame when a state or a count changed. Held by a shared pointer, which the background work
// keeps alive until it is done.
class PortForwards : public std::enable_shared_from_this<PortForwards> {
 public:
  static std::shared_ptr<PortForwards> New(std::function<void()> onChange);
  ~PortForwards();
  PortForwards(const PortForwards&) = delete;
  PortForwards& operator=(const PortForwards&) = delete;

  // The forwards the host's record asks for now, replacing those it asked for before; the ones
  // added for the session stay. A forward kept from before keeps its state.
  void SetSaved(const std::vector<model::Forward>& forwards);
  // Runs every forward that is on over the connection.
  void Attach(std::shared_ptr<ssh::Connection> connection);
  // The connection ended or is ending: every forward stops until the next Attach.
  void Detach();

  // Adds a forward for this session only, on.
  void Add(const model::Forward& forward);
  // Switches one forward on or off; `index` as in Statuses.
  void SetOn(size_t index, bool on);
  std::vector<ForwardStatus> Statuses() const;

 private:
  struct Entry;

  explicit PortForwards(std::function<void()> onChange);
  // Under mu.
  std::shared_ptr<Entry> newEntry(const model::Forward& forward, bool saved);
  // Brings every forward to the state it should have, in the background.
  void settleLater();
  void settle();
  void settleOne(std::uint64_t id);
  void changed() const;

  const std::function<void()> onChange;

  mutable std::mutex mu;  // guards entries, connection and nextID
  std::vector<std::shared_ptr<Entry>> entries;
  std::shared_ptr<ssh::Connection> connection;
  std::uint64_t nextID = 1;

  std::mutex settling;  // one settle at a time; never taken with mu held
};

}  // namespace corvane::session
