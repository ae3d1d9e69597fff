#pragma once

#include <libssh/libssh.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/host.h"
#include "core/util/error.h"

namespace corvane::ssh {

using PrivateKey = std::shared_ptr<ssh_key_struct>;

// A private key as read from the host's record or a file, decrypted when it could be.
struct KeyToOffer {
  std::string path;               // the file it came from; empty for key text kept in the record
  std::string text;               // its bytes, kept while it still needs a pass phrase
  PrivateKey key;                 // set once decrypted
  PrivateKey publicKey;           // what is offered before a pass phrase is asked; may be empty
  std::string passphraseRefused;  // why the stored pass phrase did not open it; empty if none
};

// What a login may offer, in the order it is offered.
struct AuthMethods {
  std::vector<KeyToOffer> keys;  // the host's own key
  bool agent = false;            // the agent and the default keys, as ssh would offer them
  std::string passphrase;        // tried on a protected default key before asking
  std::string password;          // the stored password; empty when there is none
};

// Picks what to offer from the host's auth type. A key file that cannot be read or a key that
// cannot be parsed fails before any network traffic; so does a host with nothing to offer when
// `canAsk` is false.
util::Result<AuthMethods> buildAuthMethods(const model::Host& host, bool canAsk);

// OpenSSH and PEM (PKCS#1, SEC1, PKCS#8) keys: RSA, ECDSA, Ed25519.
util::Result<PrivateKey> parsePrivateKey(const std::string& keyBytes,
                                         const std::string& passphrase);

// Reads a key file for offering: decrypted with `passphrase` when it opens with it (or needs
// none), otherwise kept as text with its public half for a pass phrase to be asked later.
util::Result<KeyToOffer> readKeyToOffer(const std::string& path, const std::string& passphrase);

// The OpenSSH certificate beside a key file ("<key>-cert.pub"), attached to the key so that
// offering the key offers the certificate; the key unchanged when there is none.
PrivateKey withCertificate(const std::string& keyPath, PrivateKey key);

// "~/x" under the home directory; anything else as written.
std::string expandHome(const std::string& path);

}  // namespace corvane::ssh
