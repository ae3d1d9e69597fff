/*
 * Turns a host's saved settings into what a login will offer: its own key alone, or else a
 * password, the agent, or both. Key text goes through parsePrivateKey, and offerable then decides
 * whether a key that did not open is kept for a later pass phrase prompt or ends the attempt. That
 * decision compares message text, so the parser must keep returning the two constants below
 * unchanged.
 */
#include "core/ssh/auth.h"

#include <filesystem>

#include "core/ssh/ed25519_pem.h"
#include "platform/dirs.h"
#include "platform/files.h"

namespace corvane::ssh {
namespace {

constexpr const char* kProtected = "ssh: this private key is passphrase protected";
constexpr const char* kWrongPassphrase =
    "ssh: cannot decrypt private key: wrong pass phrase or damaged key";

// Called by libssh only when the key turns out to be protected and no pass phrase was given.
int noPassphrase(const char*, char*, size_t, int, int, void* userdata) {
  *static_cast<bool*>(userdata) = true;
  // The failure stops the import, while the flag tells parsePrivateKey that the key is protected
  // rather than damaged.
  return -1;
}

bool isKeyType(const model::AuthType& type) {
  return type == model::auth_type::KeyFile || type == model::auth_type::Key ||
         type == model::auth_type::KeyContent;
}

PrivateKey publicHalf(const std::string& keyPath) {
  ssh_key key = nullptr;
  // Key text from the record has no path and so no ".pub" file to look for; null just means there
  // is no public half to offer.
  if (keyPath.empty() || ssh_pki_import_pubkey_file((keyPath + ".pub").c_str(), &key) != SSH_OK) {
    return nullptr;
  }
  return PrivateKey(key, &ssh_key_free);
}

// A key that did not open with the stored pass phrase is kept to be asked about when the
// user can be asked; otherwise the parse error stands.
util::Result<KeyToOffer> offerable(const std::string& path, std::string text,
                                   const std::string& passphrase, bool canAsk) {
  auto parsed = parsePrivateKey(text, passphrase);
  KeyToOffer offer;
  offer.path = path;
  if (parsed) {
    offer.key = std::move(*parsed);
    return offer;
  }
  const std::string& why = parsed.error().Message();
  // Only these two failures can be cured by asking; an unsupported key fails even when the user is
  // there.
  if (!canAsk || (why != kProtected && why != kWrongPassphrase)) {
    return std::unexpected(parsed.error());
  }
  offer.text = std::move(text);
  offer.publicKey = publicHalf(path);
  offer.passphraseRefused = passphrase.empty() ? "" : why;
  return offer;
}

util::Result<KeyToOffer> hostKey(const model::Host& host, bool canAsk) {
  if (host.AuthType == model::auth_type::KeyContent) {
    return offerable("", host.KeyContent, host.Passphrase, canAsk);
  }
  std::string path = expandHome(host.KeyPath);
  auto read = platform::ReadWholeFile(path);
  if (!read) {
    return util::Fail("读取私钥文件失败 (" + path + ")", util::Error(read.error()));
  }
  return offerable(path, std::move(*read), host.Passphrase, canAsk);
}

}  // namespace

std::string expandHome(const std::string& path) {
  if (path.size() > 1 && path.starts_with("~/")) {
    if (auto home = platform::HomeDir()) {
      // Dropping only the "~" keeps the slash: with home "/home/u", "~/k" becomes "/home/u/k". A
      // path like "~bob/k" stays as written.
      return *home + path.substr(1);
    }
  }
  return path;
}

util::Result<PrivateKey> parsePrivateKey(const std::string& keyBytes,
                                         const std::string& passphrase) {
  // The pass phrase is used up by the rewrite, so the second parse gets none; the recursion ends
  // because rewritten text is not expected to be rewritten again.
  if (auto rewritten = Ed25519PemAsOpenSsh(keyBytes, passphrase)) {
    return parsePrivateKey(*rewritten, "");
  }
  ssh_key key = nullptr;
  bool asked = false;
  // The callback is installed only without a pass phrase, so "asked" stays false when one was
  // given.
  int rc = passphrase.empty() ? ssh_pki_import_privkey_base64(keyBytes.c_str(), nullptr,
                                                              noPassphrase, &asked, &key)
                              : ssh_pki_import_privkey_base64(keyBytes.c_str(), passphrase.c_str(),
                                                              nullptr, nullptr, &key);
  if (rc != SSH_OK || key == nullptr) {
    ssh_key_free(key);
    if (asked) {
      return util::Fail(kProtected);
    }
    // With a pass phrase given, every libssh failure gets the same message, so a damaged key can
    // also lead to a prompt.
    return util::Fail(passphrase.empty()
                          ? "ssh: cannot parse private key: unsupported or damaged key"
                          : kWrongPassphrase);
  }
  return PrivateKey(key, &ssh_key_free);
}

util::Result<KeyToOffer> readKeyToOffer(const std::string& path, const std::string& passphrase) {
  auto read = platform::ReadWholeFile(path);
  if (!read) {
    return util::Fail("读取私钥文件失败 (" + path + ")", util::Error(read.error()));
  }
  // Passing true keeps a protected key as text instead of returning its error.
  return offerable(path, std::move(*read), passphrase, true);
}

// The certificate is added to the key object itself, so everyone sharing that key sees it.
PrivateKey withCertificate(const std::string& keyPath, PrivateKey key) {
  const std::string certPath = keyPath + "-cert.pub";
  std::error_code ec;
  // With the error code overload, a path that cannot be checked counts as no certificate instead
  // of throwing.
  if (keyPath.empty() || !key || !std::filesystem::exists(certPath, ec)) {
    return key;
  }
  ssh_key cert = nullptr;
  if (ssh_pki_import_cert_file(certPath.c_str(), &cert) != SSH_OK) {
    return key;
  }
  // A certificate that does not belong to the key is left out rather than failing the login.
  ssh_pki_copy_cert_to_privkey(cert, key.get());
  ssh_key_free(cert);
  return key;
}

util::Result<AuthMethods> buildAuthMethods(const model::Host& host, bool canAsk) {
  AuthMethods methods;
  // A key type without a path has no key of its own and falls through to the agent below; stored
  // key text needs no path.
  const bool ownKey = host.AuthType == model::auth_type::KeyContent ||
                      (isKeyType(host.AuthType) && !host.KeyPath.empty());
  if (ownKey) {
    auto key = hostKey(host, canAsk);
    if (!key) {
      return std::unexpected(key.error());
    }
    methods.keys.push_back(std::move(*key));
    // Returning here leaves the password and the agent unset, so a host with its own key offers
    // nothing else.
    return methods;
  }
  methods.password = host.Password;
  methods.passphrase = host.Passphrase;
  // A key type without a path uses the agent even when nobody can be asked; another type does so
  // only with no stored password and a user to ask.
  methods.agent = isKeyType(host.AuthType) || (host.Password.empty() && canAsk);
  if (!methods.agent && methods.password.empty()) {
    return util::Fail("未提供有效的认证凭据 (密码或私钥)");
  }
  return methods;
}

}  // namespace corvane::ssh
