#include "core/ssh/auth.h"

#include "core/ssh/ed25519_pem.h"
#include "platform/dirs.h"
#include "platform/files.h"

namespace corvane::ssh {
namespace {

// Called by libssh only when the key turns out to be protected and no pass phrase was given.
int noPassphrase(const char*, char*, size_t, int, int, void* userdata) {
  *static_cast<bool*>(userdata) = true;
  return -1;
}

std::string expandHome(const std::string& path) {
  if (path.size() > 1 && path.starts_with("~/")) {
    if (auto home = platform::HomeDir()) {
      return *home + path.substr(1);
    }
  }
  return path;
}

}  // namespace

util::Result<PrivateKey> parsePrivateKey(const std::string& keyBytes,
                                         const std::string& passphrase) {
  if (auto rewritten = Ed25519PemAsOpenSsh(keyBytes, passphrase)) {
    return parsePrivateKey(*rewritten, "");
  }
  ssh_key key = nullptr;
  bool asked = false;
  int rc = passphrase.empty() ? ssh_pki_import_privkey_base64(keyBytes.c_str(), nullptr,
                                                              noPassphrase, &asked, &key)
                              : ssh_pki_import_privkey_base64(keyBytes.c_str(), passphrase.c_str(),
                                                              nullptr, nullptr, &key);
  if (rc != SSH_OK || key == nullptr) {
    ssh_key_free(key);
    if (asked) {
      return util::Fail("ssh: this private key is passphrase protected");
    }
    return util::Fail(passphrase.empty()
                          ? "ssh: cannot parse private key: unsupported or damaged key"
                          : "ssh: cannot decrypt private key: wrong pass phrase or damaged key");
  }
  return PrivateKey(key, &ssh_key_free);
}

util::Result<AuthMethod> buildAuthMethods(const model::Host& host) {
  const auto& type = host.AuthType;
  if (type == model::auth_type::KeyFile || type == model::auth_type::Key ||
      type == model::auth_type::KeyContent) {
    std::string keyBytes = host.KeyContent;
    if (type != model::auth_type::KeyContent) {
      std::string path = expandHome(host.KeyPath);
      auto read = platform::ReadWholeFile(path);
      if (!read) {
        return util::Fail("读取私钥文件失败 (" + path + ")", util::Error(read.error()));
      }
      keyBytes = std::move(*read);
    }
    auto key = parsePrivateKey(keyBytes, host.Passphrase);
    if (!key) {
      return std::unexpected(key.error());
    }
    return AuthMethod{.password = "", .key = std::move(*key)};
  }
  if (!host.Password.empty()) {
    return AuthMethod{.password = host.Password, .key = nullptr};
  }
  return util::Fail("未提供有效的认证凭据 (密码或私钥)");
}

}  // namespace corvane::ssh
