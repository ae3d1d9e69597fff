/*
 * Turns chosen SSH aliases into an ordered list of hosts to save. One Planner serves the whole
 * call: each alias is resolved against the configuration, its ProxyJump chain is planned first,
 * and the host is appended after it, so a jump's index is known before anything refers to it. The
 * lookup by alias and host name makes a host shared by several chains appear once. The inputs are
 * only read; a match in the saved list is copied into its step.
 */
#include "core/model/ssh_config_import.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvane::model {
namespace {

constexpr std::string_view kSavedColor = "#0366D6";
constexpr int kDefaultPort = 22;

// Lowers ASCII letters only, independent of the locale, so bytes of UTF-8 names pass through
// unchanged.
std::string folded(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

class Planner {
 public:
  Planner(const SshConfig& config, const std::vector<Host>& saved, const SshImportContext& context)
      : config(config), saved(saved), context(context), nextSortOrder(context.nextSortOrder) {
    for (const std::string& alias : SshConfigAliases(config)) {
      aliases.insert(folded(alias));
    }
  }

  void Alias(const std::string& alias) { want(ResolveSshHost(config, alias, context.home), -1); }

  // Moves the steps out while the indices in `planned` stay behind, so it has to be the last call
  // on a planner.
  std::vector<SshImportStep> Take() { return std::move(steps); }

 private:
  // The step for a host, planned once; `via` (a hop's place in a chain) overrides the host's
  // own ProxyJump, as ssh's -J does.
  int want(const SshConfigHost& resolved, int via) {
    const std::pair key{resolved.alias, resolved.hostName};
    if (auto found = planned.find(key); found != planned.end()) {
      return found->second;
    }
    // The host is already being planned further up the call stack, so its chain loops. With A
    // jumping through B and B through A, the inner A yields -1, B becomes step 0 without a jump,
    // and A becomes step 1 via 0.
    if (!visiting.insert(key).second) {
      return -1;
    }
    // Runs before the push below, because planning the chain appends steps of its own.
    const int jump = via >= 0 ? via : chain(resolved.proxyJump);
    visiting.erase(key);
    steps.push_back({hostFor(resolved), jump});
    const int index = static_cast<int>(steps.size()) - 1;
    planned.emplace(key, index);
    return index;
  }

  // The last hop's step: the one the host behind the chain connects through.
  int chain(const std::vector<SshJumpHop>& hops) {
    int previous = -1;
    for (const SshJumpHop& hop : hops) {
      SshConfigHost resolved = ResolveSshHost(config, hop.host, context.home);
      // An alias keeps the user and port of its own block. For any other hop, what the hop names
      // wins: `ops@gate:2222` gives user ops and port 2222, while a bare `gate` keeps the resolved
      // values.
      if (!aliases.contains(folded(hop.host))) {
        resolved.user = hop.user.empty() ? resolved.user : hop.user;
        resolved.port = hop.port > 0 ? hop.port : resolved.port;
      }
      previous = want(resolved, previous);
      if (previous < 0) {
        return -1;
      }
    }
    return previous;
  }

  Host hostFor(const SshConfigHost& resolved) {
    auto same = std::ranges::find_if(saved, [&](const Host& h) {
      return !IsLocal(h) && h.Name == resolved.alias && h.Address == resolved.hostName;
    });
    // Starting from a copy keeps every saved field that is not assigned below.
    Host host = same != saved.end() ? *same : newHost(resolved);
    host.Port = resolved.port > 0 ? resolved.port : kDefaultPort;
    host.Username = resolved.user.empty() ? context.localUser : resolved.user;
    // Without an IdentityFile a saved host keeps the login the user gave it.
    if (!resolved.identityFile.empty()) {
      host.AuthType = auth_type::KeyFile;
      host.KeyPath = resolved.identityFile;
    }
    host.IsEphemeral = false;
    return host;
  }

  Host newHost(const SshConfigHost& resolved) {
    Host host;
    host.GroupID = context.groupID;
    host.Name = resolved.alias;
    host.Address = resolved.hostName;
    host.AuthType = auth_type::KeyFile;
    host.ColorTag = kSavedColor;
    // Only new hosts use up a number. From 10, a new host behind one new jump gets 11 and the jump
    // 10.
    host.SortOrder = nextSortOrder++;
    return host;
  }

  // These references are not copied, so the arguments must outlive the planner.
  const SshConfig& config;
  const std::vector<Host>& saved;
  const SshImportContext& context;
  std::int64_t nextSortOrder;
  std::set<std::string> aliases;  // folded
  std::vector<SshImportStep> steps;
  std::map<std::pair<std::string, std::string>, int> planned;
  std::set<std::pair<std::string, std::string>> visiting;
};

}  // namespace

std::vector<SshImportStep> PlanSshConfigImport(const SshConfig& config,
                                               const std::vector<std::string>& chosen,
                                               const std::vector<Host>& saved,
                                               const SshImportContext& context) {
  Planner planner(config, saved, context);
  for (const std::string& alias : chosen) {
    planner.Alias(alias);
  }
  return planner.Take();
}

}  // namespace corvane::model
