#pragma once

#include <optional>
#include <string>

namespace corvane::ssh {

// libssh reads PKCS#8 PEM Ed25519 keys but cannot sign with them, so such a key is rewritten
// into OpenSSH's own (unencrypted, in memory only) format, which libssh handles fully.
// Returns nothing when the text is not a PEM Ed25519 key or does not open with the pass phrase.
std::optional<std::string> Ed25519PemAsOpenSsh(const std::string& pem,
                                               const std::string& passphrase);

}  // namespace corvane::ssh
