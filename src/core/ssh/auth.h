#pragma once

#include <libssh/libssh.h>

#include <memory>
#include <string>

#include "core/model/host.h"
#include "core/util/error.h"

namespace corvane::ssh {

using PrivateKey = std::shared_ptr<ssh_key_struct>;

// The one way a host logs in: a password, or a private key.
struct AuthMethod {
  std::string password;
  PrivateKey key;  // set for public-key logins
};

// Picks the login from the host's auth type; fails before any network traffic when the host
// has no usable credential.
util::Result<AuthMethod> buildAuthMethods(const model::Host& host);

// OpenSSH and PEM (PKCS#1, SEC1, PKCS#8) keys: RSA, ECDSA, Ed25519.
util::Result<PrivateKey> parsePrivateKey(const std::string& keyBytes,
                                         const std::string& passphrase);

}  // namespace corvane::ssh
