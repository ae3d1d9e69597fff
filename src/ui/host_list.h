#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/host.h"
#include "toolkit/anim.h"

namespace corvane::ui {

// What a dragged host row carries. A drop counts only while the list looks as it did when the
// drag started: `Generation` must still be the list's.
struct hostDragPayload {
  std::string HostID;
  std::uint64_t Generation = 0;
};

// Which hosts a search lists: those whose name or address with its port ("10.0.0.5:2222"), in
// lower case, contains the query trimmed and in lower case (full Unicode case mapping); the local
// terminal has no port to match. Lower-cased texts are kept per host and worked out again only
// for a host whose name, address or port changed, so each keystroke in a list of a thousand
// hosts costs a thousand substring searches and no case mapping.
class HostFilter {
 public:
  // The listed hosts in the order given; all of them for an empty query.
  std::vector<std::shared_ptr<model::Host>> Listed(
      const std::vector<std::shared_ptr<model::Host>>& hosts, std::string_view query);

 private:
  struct Folded {
    const model::Host* host = nullptr;
    std::string name;
    std::string address;
    std::int64_t port = 0;
    std::string lowerName;
    std::string lowerTarget;  // the address and, for a remote host, ":" and the port
  };
  std::vector<Folded> folded;  // by position in the host list
};

// The host list in the sidebar: its search, the drag state of its rows, the spring its rows
// slide with after a reorder, and the message of a reorder that could not be saved.
struct HostListState {
  std::string searchQuery;
  // Raised whenever the list's view changes; a drag started under an older value is void.
  std::uint64_t hostDragGeneration = 0;
  bool hostDragActive = false;  // as of the last frame
  std::string hostDragView;     // the view signature the counter was last raised for
  std::string hostListError;    // why the last reorder or delete failed, until the next one
  toolkit::Spring hostDropAnim{.duration = 0.5, .bounce = 0.15};
  HostFilter filter;
};

}  // namespace corvane::ui
