/*
 * Lets the user pick the saved host that another is dialled through, and checks the chain such a
 * pick makes. HostFormJump keeps just an ID, looked up in the saved hosts each time the picker is
 * drawn, so a host deleted meanwhile shows as deleted. The menu leaves out local hosts and the
 * edited one, but a longer loop can still be picked; jumpChainLoop is what finds it.
 */
#include "ui/host_form_jump.h"

#include <algorithm>
#include <set>

#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/text.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

constexpr std::string_view kNone = "无";
constexpr std::string_view kDeleted = "（已删除的主机）";

// The pointer is borrowed from `hosts`, and null when no host has the ID. Entries are dereferenced
// unchecked, so the list must hold no null.
const model::Host* findHost(const SavedHosts& hosts, const std::string& id) {
  const auto found = std::ranges::find(hosts, id, [](const auto& host) { return host->ID; });
  return found == hosts.end() ? nullptr : found->get();
}

// user@address:port, an IPv6 address in brackets.
std::string loginOf(const model::Host& host) {
  // A colon marks IPv6, as host names and IPv4 addresses have none: "::1" gives root@[::1]:22,
  // where the port stays apart from the address.
  const bool v6 = host.Address.find(':') != std::string::npos;
  const std::string address = v6 ? "[" + host.Address + "]" : host.Address;
  return host.Username + "@" + address + ":" + std::to_string(host.Port);
}

std::string hostLabel(const model::Host& host) {
  return host.Name + " (" + loginOf(host) + ")";
}

bool offered(const model::Host& host, const std::string& selfID) {
  return !model::IsLocal(host) && host.ID != selfID;
}

Element jumpPicker(Frame& f, const Theme& t, const HostFormJump& jump, const SavedHosts& hosts) {
  const model::Host* chosen = jump.hostID.empty() ? nullptr : findHost(hosts, jump.hostID);
  const std::string label = jump.hostID.empty() ? std::string(kNone)
                            : chosen == nullptr ? std::string(kDeleted)
                                                : hostLabel(*chosen);
  const bool deleted = chosen == nullptr && !jump.hostID.empty();
  return pickerButton(f, t, "host_form_jump", label, deleted ? t.Danger : t.Text);
}

}  // namespace

std::optional<std::string> jumpChainLoop(const SavedHosts& hosts, const std::string& selfID,
                                         std::string_view selfName, const std::string& jumpID) {
  std::string chain(selfName);
  std::set<std::string> passed;
  // A host being added has no ID yet, so no saved host can lead back to it.
  if (!selfID.empty()) {
    passed.insert(selfID);
  }
  for (std::string id = jumpID; !id.empty();) {
    const model::Host* hop = findHost(hosts, id);
    if (hop == nullptr) {
      return std::nullopt;
    }
    // Added before the test, so the repeated host closes the chain: saving A through B, where B
    // jumps to A, reads "A → B → A". The edited host goes by selfName, which may differ from its
    // saved name.
    chain += " → " + (id == selfID ? std::string(selfName) : hop->Name);
    // Each round either adds a new ID or returns, so the walk ends even when the saved hosts
    // already form a loop.
    if (!passed.insert(id).second) {
      return "跳板机形成循环：" + chain;
    }
    id = hop->JumpHostID;
  }
  return std::nullopt;
}

void renderJumpHostSection(Frame& f, const Theme& t, HostFormJump& jump, const SavedHosts& hosts,
                           const std::string& selfID) {
  labelled(f, t, "跳板机", [&](const Element&) {
    const Element button = jumpPicker(f, t, jump, hosts);
    toolkit::ClickMenu(f, button, [&](const Element&) {
      if (toolkit::MenuItem(f, kNone, {.key = "host_form_jump_none"})) {
        jump.hostID.clear();
      }
      for (const auto& host : hosts) {
        const std::string key = "host_form_jump_" + host->ID;
        if (offered(*host, selfID) && toolkit::MenuItem(f, hostLabel(*host), {.key = key})) {
          jump.hostID = host->ID;
        }
      }
    });
  });
}

}  // namespace corvane::ui
