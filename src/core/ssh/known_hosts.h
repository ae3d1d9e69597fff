#pragma once

#include <string>
#include <vector>

#include "core/util/error.h"

namespace corvane::ssh {

// What the recorded keys say about the key a server presented.
enum class HostKeyStatus {
  Known,      // recorded for this host
  Unknown,    // nothing recorded for this host: ask the user
  Changed,    // this host has a different key of the same type recorded
  OtherType,  // this host has keys recorded, none of this type
  Revoked,    // marked @revoked
};

struct ServerKey {
  std::string type;  // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", …
  std::string blob;  // the public key, base64 as in known_hosts lines
};

// Known host keys in OpenSSH's known_hosts format: host patterns (lists, wildcards, negation),
// hashed names ("|1|salt|hash"), "[host]:port" for ports other than 22, @revoked markers.
// @cert-authority lines are skipped: no certificate checking is done.
class KnownHosts {
 public:
  // `own` is read and appended to; `readOnly` files (the user's ~/.ssh/known_hosts) are only read.
  KnownHosts(std::string own, std::vector<std::string> readOnly);

  HostKeyStatus Check(const std::string& hostName, const ServerKey& key) const;

  // Appends "hostName type blob" to the own file, creating it with mode 0600.
  util::Status Add(const std::string& hostName, const ServerKey& key) const;

  // The name a key is recorded under: "host" for port 22, "[host]:port" otherwise.
  static std::string HostName(const std::string& address, int port);

 private:
  std::string own;
  std::vector<std::string> readOnly;
};

}  // namespace corvane::ssh
