/*
 * Writes groups and hosts as JSON objects through the to_json overloads that nlohmann::json finds
 * by argument-dependent lookup. A writer lays down its fixed keys first, adds an optional key when
 * the field behind it is set, and finishes with both times turned into text by rfc3339.
 */
#include "core/model/json.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace corvane::model {
namespace {

// RFC 3339 in UTC with the fraction's trailing zeros dropped.
std::string rfc3339(util::TimePoint t) {
  // Floor rather than truncation keeps the fraction from going negative before 1970: half a second
  // before the epoch splits into -1 s and 500000000 ns, which prints as 23:59:59.5Z.
  auto whole = std::chrono::floor<std::chrono::seconds>(t);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t - whole).count();
  std::time_t secs = std::chrono::system_clock::to_time_t(whole);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  std::array<char, 32> base{};
  std::strftime(base.data(), base.size(), "%Y-%m-%dT%H:%M:%S", &utc);
  std::string text = base.data();
  if (nanos != 0) {
    std::array<char, 16> frac{};
    std::snprintf(frac.data(), frac.size(), ".%09lld", static_cast<long long>(nanos));
    std::string fraction = frac.data();
    // The nonzero check above guarantees a digit to stop at: ".250000000" becomes ".25".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += fraction;
  }
  return text + "Z";
}

}  // namespace

void to_json(nlohmann::json& out, const Group& group) {
  // Replaces whatever out held with an object, which the keyed assignments below rely on.
  out = nlohmann::json{{"id", group.ID}, {"name", group.Name}};
  if (!group.ParentID.empty()) {
    out["parent_id"] = group.ParentID;
  }
  out["sort_order"] = group.SortOrder;
  out["created_at"] = rfc3339(group.CreatedAt);
  out["updated_at"] = rfc3339(group.UpdatedAt);
}

void to_json(nlohmann::json& out, const Host& host) {
  out = nlohmann::json{{"id", host.ID},
                       {"group_id", host.GroupID},
                       {"name", host.Name},
                       {"address", host.Address},
                       {"port", host.Port},
                       {"username", host.Username},
                       {"auth_type", host.AuthType},
                       {"key_path", host.KeyPath},
                       {"jump_host_id", host.JumpHostID},
                       {"color_tag", host.ColorTag}};
  if (!host.ShellType.empty()) {
    out["shell_type"] = host.ShellType;
  }
  out["sort_order"] = host.SortOrder;
  if (!host.Forwards.empty()) {
    auto& forwards = out["forwards"] = nlohmann::json::array();
    for (const Forward& forward : host.Forwards) {
      forwards.push_back(DescribeForward(forward));
    }
  }
  if (!host.LogDir.empty()) {
    out["log_dir"] = host.LogDir;
  }
  if (host.ForwardAgent) {
    out["forward_agent"] = true;
  }
  if (host.IsEphemeral) {
    out["is_ephemeral"] = true;
  }
  out["created_at"] = rfc3339(host.CreatedAt);
  out["updated_at"] = rfc3339(host.UpdatedAt);
}

}  // namespace corvane::model
