/*
 * Keeps a set of port forwards in step with what is wanted: which are switched on, which the
 * host's record holds and which connection is attached. The public calls only record the wish
 * under `mu` and queue a settle in the background. settle then visits the entries one at a time,
 * and settleOne stops or starts runners with `mu` released. Status changes are announced through
 * onChange.
 */
#include "session/port_forwards.h"

#include <algorithm>
#include <utility>

#include "platform/background.h"
#include "session/forward_runners.h"

namespace corvane::session {

// One forward with its wish (`on`, `removed`) and its actual condition. It is held by shared_ptr
// so that settleOne can keep using it while `mu` is free.
struct PortForwards::Entry {
  std::uint64_t id = 0;
  model::Forward forward;
  bool saved = false;
  bool on = true;
  bool removed = false;  // the host's record no longer has it: stopped, then forgotten
  ForwardState state = ForwardState::Waiting;
  std::string reason;
  // Running over `runsOver`, or not running; only settle changes them, under mu.
  std::shared_ptr<ForwardRunner> runner;
  std::shared_ptr<ssh::Connection> runsOver;
  // The connection a start failed over: not tried again on it unless switched on again.
  std::shared_ptr<ssh::Connection> failedOver;
};

std::shared_ptr<PortForwards> PortForwards::New(std::function<void()> onChange) {
  // settleLater calls shared_from_this, which needs the object to be owned by a shared_ptr from
  // the start.
  return std::shared_ptr<PortForwards>(new PortForwards(std::move(onChange)));
}

PortForwards::PortForwards(std::function<void()> onChange) : onChange(std::move(onChange)) {}

PortForwards::~PortForwards() = default;

// Call with `mu` held, which keeps nextID unique.
std::shared_ptr<PortForwards::Entry> PortForwards::newEntry(const model::Forward& forward,
                                                            bool saved) {
  auto entry = std::make_shared<Entry>();
  entry->id = nextID++;
  entry->forward = forward;
  entry->saved = saved;
  return entry;
}

void PortForwards::SetSaved(const std::vector<model::Forward>& forwards) {
  {
    std::lock_guard lock(mu);
    for (const auto& entry : entries) {
      if (entry->saved) {
        // Computed afresh each time, so a forward that returns to the record before it was
        // forgotten is simply kept.
        entry->removed = std::ranges::find(forwards, entry->forward) == forwards.end();
      }
    }
    for (const model::Forward& forward : forwards) {
      // Entries added in this loop are seen too, so a forward listed twice is added once. An equal
      // one from Add does not count as known.
      const bool known = std::ranges::any_of(entries, [&](const auto& entry) {
        return entry->saved && !entry->removed && entry->forward == forward;
      });
      if (!known) {
        entries.push_back(newEntry(forward, true));
      }
    }
  }
  // Called after `mu` is released, because a hook that asks for Statuses would otherwise lock it
  // twice.
  changed();
  settleLater();
}

void PortForwards::Attach(std::shared_ptr<ssh::Connection> over) {
  {
    std::lock_guard lock(mu);
    // Runners over an earlier connection are not touched here; settleOne notices that `runsOver`
    // differs and restarts them.
    connection = std::move(over);
  }
  settleLater();
}

void PortForwards::Detach() {
  {
    std::lock_guard lock(mu);
    connection = nullptr;
  }
  settleLater();
}

void PortForwards::Add(const model::Forward& forward) {
  {
    std::lock_guard lock(mu);
    entries.push_back(newEntry(forward, false));
  }
  changed();
  settleLater();
}

void PortForwards::SetOn(size_t index, bool on) {
  {
    std::lock_guard lock(mu);
    std::vector<std::shared_ptr<Entry>> shown;
    // `index` counts rows as Statuses returns them, without removed entries. With the first of
    // three removed, index 0 is the second.
    std::ranges::copy_if(entries, std::back_inserter(shown),
                         [](const auto& entry) { return !entry->removed; });
    if (index >= shown.size()) {
      return;
    }
    shown[index]->on = on;
    // Forgetting the failure lets settleOne try again over the same connection.
    shown[index]->failedOver = nullptr;
    // A running forward keeps its state until settleOne has taken its runner away.
    if (!on && shown[index]->runner == nullptr) {
      shown[index]->state = ForwardState::Off;
    }
  }
  changed();
  settleLater();
}

std::vector<ForwardStatus> PortForwards::Statuses() const {
  std::lock_guard lock(mu);
  std::vector<ForwardStatus> out;
  for (const auto& entry : entries) {
    if (entry->removed) {
      continue;
    }
    out.push_back({.forward = entry->forward,
                   .saved = entry->saved,
                   .state = entry->state,
                   .reason = entry->reason,
                   .port = entry->runner ? entry->runner->Port() : 0,
                   .connections = entry->runner ? entry->runner->Connections() : 0});
  }
  return out;
}

void PortForwards::settleLater() {
  // The captured pointer keeps the set alive until the background work is done.
  platform::RunInBackground("forwards", [self = shared_from_this()] { self->settle(); });
}

void PortForwards::settle() {
  // One settle at a time, so two cannot start the same forward. This lock is taken before `mu`,
  // never while holding it.
  std::lock_guard one(settling);
  // Ids are copied because `mu` is released between entries and the list may grow meanwhile;
  // additions queue their own settle.
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(mu);
    for (const auto& entry : entries) {
      ids.push_back(entry->id);
    }
  }
  for (std::uint64_t id : ids) {
    settleOne(id);
  }
  std::lock_guard lock(mu);
  // A removed entry stays until its runner is gone.
  std::erase_if(entries, [](const auto& entry) { return entry->removed && !entry->runner; });
}

// Stops the forward when it runs but should not, or over another connection, then starts it
// when it should run. The runner is made and let go without mu held: both wait on threads and
// the network.
void PortForwards::settleOne(std::uint64_t id) {
  std::shared_ptr<Entry> entry;
  std::shared_ptr<ForwardRunner> stopping;
  std::shared_ptr<ssh::Connection> over;
  model::Forward forward;
  {
    std::lock_guard lock(mu);
    auto found = std::ranges::find(entries, id, [](const auto& e) { return e->id; });
    if (found == entries.end()) {
      return;
    }
    entry = *found;
    const bool wanted = entry->on && !entry->removed && connection != nullptr;
    if (entry->runner && (!wanted || entry->runsOver != connection)) {
      // Taken out under `mu`, so Statuses no longer reports it, but destroyed only after the lock
      // is released.
      stopping = std::exchange(entry->runner, nullptr);
      entry->runsOver = nullptr;
    }
    if (!entry->runner) {
      // Off when switched off, Waiting without a connection; otherwise the state stays, so an
      // earlier Failed remains visible with its reason.
      entry->state = !entry->on ? ForwardState::Off : wanted ? entry->state : ForwardState::Waiting;
    }
    // A start that failed over this connection is not repeated with each settle; a new connection
    // differs from `failedOver` and gets a try.
    if (wanted && !entry->runner && entry->failedOver != connection) {
      entry->state = ForwardState::Starting;
      entry->reason.clear();
      over = connection;
      forward = entry->forward;
    }
  }
  // The old runner is let go before a new one is started below.
  stopping.reset();
  changed();
  if (!over) {
    return;
  }
  // The hook itself, not this set: a connection's thread must never hold the last reference.
  auto started = StartForward(forward, over, onChange);
  std::shared_ptr<ForwardRunner> unwanted;
  {
    // The wish may have changed during the start, so it is checked again before the runner is
    // kept.
    std::lock_guard lock(mu);
    if (!started) {
      entry->state = ForwardState::Failed;
      entry->reason = started.error().Message();
      entry->failedOver = over;
    } else if (entry->on && !entry->removed && connection == over) {
      entry->runner = std::move(*started);
      entry->runsOver = over;
      entry->state = ForwardState::Listening;
    } else {
      // The state is left at Starting; the call that changed the wish has queued another settle,
      // which corrects it.
      unwanted = std::move(*started);  // switched off or cut off while it started
    }
  }
  unwanted.reset();
  changed();
}

void PortForwards::changed() const {
  if (onChange) {
    onChange();
  }
}

}  // namespace corvane::session
