/*
 * Seals and opens short secrets with AES-256-GCM through OpenSSL, and loads or creates the key
 * file they depend on. Encrypt and Decrypt share one byte layout and build a new context for each
 * call, so the only state they share is the key, which neither changes. OpenSSL failures are
 * turned into errors that carry the library's own text, except in Decrypt, where a failed opening
 * gets one fixed message. NewCipherService hands out a service for a key file only once the key
 * has been read from it or saved to it.
 */
#include "core/security/cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <filesystem>

#include "core/util/base64.h"
#include "core/util/log.h"
#include "platform/files.h"

namespace corvane::security {
namespace {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Takes the oldest entry from this thread's OpenSSL error queue; a code of 0 means nothing was
// recorded, and only `what` is reported.
util::Error opensslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  if (code == 0) {
    return util::Error(std::string(what));
  }
  std::array<char, 256> buf{};
  ERR_error_string_n(code, buf.data(), buf.size());
  return util::Error(std::string(what) + ": " + buf.data());
}

util::Status randomBytes(unsigned char* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) {
    return std::unexpected(opensslError("random source failed"));
  }
  return {};
}

// The AES-256-GCM context, set up for one direction with the key and a nonce still to come.
util::Result<CipherCtx> gcmContext(bool encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // Passing no key and no nonce fixes just the cipher and direction; the callers supply both in a
  // second init. The nonce length needs no setting, since 12 bytes is GCM's default.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                                encrypt ? 1 : 0) != 1) {
    return std::unexpected(opensslError("cannot set up AES-256-GCM"));
  }
  return ctx;
}

// The key file is the owner's alone; one that others may read is tightened, with a warning.
void keepPrivate(const std::string& keyPath) {
  // A failure here is only logged: the key has already been read and stays usable.
  auto restricted = platform::RestrictToOwner(keyPath);
  if (!restricted) {
    util::log::Warning("cannot restrict the master key file to its owner: " + restricted.error());
  } else if (*restricted) {
    util::log::Warning("the master key file " + keyPath +
                       " was open to other users; it is now readable by its owner only");
  }
}

}  // namespace

util::Result<std::string> CipherService::Encrypt(std::string_view plain) const {
  if (plain.empty()) {
    return "";
  }
  auto ctx = gcmContext(true);
  if (!ctx) {
    return std::unexpected(ctx.error());
  }
  // One buffer holds all three parts, so nothing has to be joined later. A 3-byte secret takes 12
  // + 3 + 16 = 31 bytes, or 44 characters of base64.
  std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  // Every call needs a fresh nonce, because GCM loses its protection when one is repeated under
  // the same key. It also makes equal secrets encrypt to different texts.
  if (auto ok = randomBytes(out, kNonceSize); !ok) {
    return std::unexpected(ok.error());
  }
  int len = 0;
  int finalLen = 0;
  // The null cipher keeps the one chosen in gcmContext. The order is fixed: the tag exists only
  // after the final step, which adds no bytes of its own in GCM.
  if (EVP_CipherInit_ex(ctx->get(), nullptr, nullptr, key.data(), out, 1) != 1 ||
      EVP_CipherUpdate(ctx->get(), out + kNonceSize, &len,
                       reinterpret_cast<const unsigned char*>(plain.data()),
                       static_cast<int>(plain.size())) != 1 ||
      EVP_CipherFinal_ex(ctx->get(), out + kNonceSize + len, &finalLen) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          out + kNonceSize + plain.size()) != 1) {
    return std::unexpected(opensslError("AES-256-GCM seal failed"));
  }
  return util::Base64Encode(sealed);
}

util::Result<std::string> CipherService::Decrypt(std::string_view encoded) const {
  if (encoded.empty()) {
    return "";
  }
  auto raw = util::Base64Decode(encoded);
  if (!raw) {
    return util::Fail("invalid base64 cipher", raw.error());
  }
  auto ctx = gcmContext(false);
  if (!ctx) {
    return std::unexpected(ctx.error());
  }
  if (raw->size() < kNonceSize) {
    return util::Fail("ciphertext too short");
  }
  auto* in = reinterpret_cast<unsigned char*>(raw->data());
  // Must come before the subtraction below, which would wrap around for anything under 28 bytes.
  if (raw->size() < kNonceSize + kTagSize) {
    return util::Fail("decryption failed (wrong key or corrupted data)",
                      util::Error("message authentication failed"));
  }
  size_t bodySize = raw->size() - kNonceSize - kTagSize;
  std::string plain(bodySize, '\0');
  int len = 0;
  int finalLen = 0;
  // The expected tag has to be set before the final step, which is where it is compared. Until
  // that succeeds `plain` holds unverified bytes, so it is returned only when the whole chain
  // passed.
  bool opened = EVP_CipherInit_ex(ctx->get(), nullptr, nullptr, key.data(), in, 0) == 1 &&
                EVP_CipherUpdate(ctx->get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                                 in + kNonceSize, static_cast<int>(bodySize)) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                    in + kNonceSize + bodySize) == 1 &&
                EVP_CipherFinal_ex(ctx->get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                                   &finalLen) == 1;
  if (!opened) {
    // Entries left in the queue would otherwise surface in a later, unrelated opensslError on this
    // thread.
    ERR_clear_error();
    return util::Fail("decryption failed (wrong key or corrupted data)",
                      util::Error("message authentication failed"));
  }
  return plain;
}

util::Result<std::shared_ptr<const CipherService>> NewCipherService(const std::string& keyPath) {
  CipherService::Key key{};
  if (keyPath.empty()) {
    (void)randomBytes(key.data(), key.size());
    return std::make_shared<const CipherService>(key);
  }
  // Only a missing or malformed key is replaced: one that exists but cannot be read now would
  // take every stored secret with it.
  auto existing = platform::ReadFileIfPresent(keyPath);
  if (!existing) {
    return util::Fail("failed to read key file", util::Error(existing.error()));
  }
  // The outer result reports a read failure, the inner optional a missing file. A missing file and
  // one of, say, 31 bytes both fall through to a new key.
  if (*existing && (*existing)->size() == key.size()) {
    std::copy((*existing)->begin(), (*existing)->end(), key.begin());
    keepPrivate(keyPath);
    return std::make_shared<const CipherService>(key);
  }
  if (auto ok = randomBytes(key.data(), key.size()); !ok) {
    return util::Fail("failed to generate random key", ok.error());
  }
  // A bare file name has an empty parent path, which stands for the current directory.
  std::string dir = std::filesystem::path(keyPath).parent_path().string();
  if (auto made = platform::MakeDirs(dir.empty() ? "." : dir, 0700); !made) {
    return util::Fail("failed to create key dir", util::Error(made.error()));
  }
  std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  // The service is returned only after this succeeds; secrets sealed under an unsaved key could
  // not be opened after a restart.
  if (auto saved = platform::WriteFileAtomic(keyPath, bytes, 0600); !saved) {
    return util::Fail("failed to save key file", util::Error(saved.error()));
  }
  return std::make_shared<const CipherService>(key);
}

}  // namespace corvane::security
