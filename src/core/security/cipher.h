#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace corvane::security {

// Encrypts host secrets with AES-256-GCM under the per-user master key. The stored form is
// standard base64 of nonce (12 bytes) ‖ cipher text ‖ tag (16 bytes); the empty secret stays the
// empty text. Immutable after creation, so any thread may use it.
class CipherService {
 public:
  using Key = std::array<unsigned char, 32>;

  explicit CipherService(const Key& key) : key(key) {}

  util::Result<std::string> Encrypt(std::string_view plain) const;
  util::Result<std::string> Decrypt(std::string_view encoded) const;

 private:
  Key key;
};

// Loads the 32-byte key at keyPath, or makes a new one and saves it there (0600, in a directory
// created 0700) when the file is missing or not exactly 32 bytes. A key file that exists but
// cannot be read is an error and stays as it is; one open to other users is made 0600. An empty
// path keeps a fresh key in memory only.
util::Result<std::shared_ptr<const CipherService>> NewCipherService(const std::string& keyPath);

}  // namespace corvane::security
