#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::model {

// Where the files of an OpenSSH client configuration come from. Tests and the fuzzer hand in
// their own; SshConfigFiles reads the disk.
struct SshConfigSource {
  std::string home;  // "~" in paths; relative Include patterns are taken from home/.ssh
  // A file's text; nothing when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read;
  // The files an absolute Include pattern names, in lexical order.
  std::function<std::vector<std::string>(const std::string& pattern)> glob;
};

// The disk under `home`, with glob(3) for Include patterns. Reading may block on a hung disk:
// keep it off the UI thread.
SshConfigSource SshConfigFiles(std::string home);

// A line the configuration has that the program cannot act on: shown to the user, not applied.
struct SshConfigSkipped {
  std::string file;
  int line = 0;  // from 1
  std::string text;
};

struct SshConfigOption {
  std::string keyword;  // lower case
  std::string value;    // the first argument, unquoted
};

// Options that apply to a host when every one of `conditions` (the patterns of a Host line, and
// those of the Host lines an Include sits under) matches its name.
struct SshConfigBlock {
  std::vector<std::vector<std::string>> conditions;
  std::vector<std::string> aliases;  // this block's own Host names without wildcards
  std::vector<SshConfigOption> options;
};

struct SshConfig {
  std::vector<SshConfigBlock> blocks;  // in the order OpenSSH reads them, Includes in place
  std::vector<SshConfigSkipped> skipped;
  bool found = false;  // the top file could be read
};

// One `[user@]host[:port]` of a ProxyJump chain, in the order the connection goes through them.
struct SshJumpHop {
  std::string user;  // empty: not named
  std::string host;
  int port = 0;  // 0: not named
  bool operator==(const SshJumpHop&) const = default;
};

// A host's settings after every block that matches its name applied, the first value of each
// keyword winning as in OpenSSH.
struct SshConfigHost {
  std::string alias;
  std::string hostName;               // the alias when no HostName applies
  std::string user;                   // empty: not named
  int port = 0;                       // 0: not named
  std::string identityFile;           // the first one, "~" expanded; empty: none
  std::vector<SshJumpHop> proxyJump;  // empty: direct ("none" included)
};

// Reads `path` (normally ~/.ssh/config) and every file it includes, at most a few levels deep.
SshConfig ReadSshConfig(const SshConfigSource& source, const std::string& path);
// The same over a text already read, named `file` in skipped lines.
SshConfig ParseSshConfig(const SshConfigSource& source, std::string_view text,
                         const std::string& file);

// The concrete names of Host lines (no wildcards, no negation), in order of first appearance,
// each once, whose own block applies to them.
std::vector<std::string> SshConfigAliases(const SshConfig& config);
// What `ssh name` would use for a name.
SshConfigHost ResolveSshHost(const SshConfig& config, const std::string& name,
                             const std::string& home);
// Every alias resolved.
std::vector<SshConfigHost> ListSshConfigHosts(const SshConfig& config, const std::string& home);

// A ProxyJump value as its hops; nothing when a hop does not read.
std::optional<std::vector<SshJumpHop>> ParseProxyJump(std::string_view value);
// An OpenSSH host pattern, `*` and `?` as wildcards, letters compared without case.
bool MatchHostPattern(std::string_view pattern, std::string_view name);

}  // namespace corvane::model
