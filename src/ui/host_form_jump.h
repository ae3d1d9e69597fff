#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/host.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

using SavedHosts = std::vector<std::shared_ptr<model::Host>>;

// The host dialog's jump host: the saved host dialled just before this one. Its own jump host
// comes before it, and so on, which makes a chain.
struct HostFormJump {
  std::string hostID;  // empty: connects directly
};

// Why the host may not be saved with this jump host: the chain, followed through `hosts`, comes
// back to a host already on it (the one being saved included), and the message names the chain.
// Nothing when it ends, also at a host that is not saved any more.
std::optional<std::string> jumpChainLoop(const SavedHosts& hosts, const std::string& selfID,
                                         std::string_view selfName, const std::string& jumpID);

// "跳板机": a picker of "无" and the saved SSH hosts other than the one edited (`selfID`), each
// shown by its name and where it logs in.
void renderJumpHostSection(toolkit::Frame& f, const toolkit::Theme& t, HostFormJump& jump,
                           const SavedHosts& hosts, const std::string& selfID);

}  // namespace corvane::ui
