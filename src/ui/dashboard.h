#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/model/host.h"

namespace corvane::ui {

// The hosts the dashboard lists: the recently opened ones still saved, most recent first, then
// saved hosts in list order until there are four. Ids that name no saved host (a quick-connect
// host, a deleted one) are skipped.
std::vector<std::shared_ptr<model::Host>> recentDashboardHosts(
    const std::vector<std::string>& recentHostIDs,
    const std::vector<std::shared_ptr<model::Host>>& hosts);

}  // namespace corvane::ui
