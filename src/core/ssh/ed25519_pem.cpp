#include "core/ssh/ed25519_pem.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

#include "core/util/base64.h"

namespace corvane::ssh {
namespace {

void putU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((v >> shift) & 0xff));
  }
}

void putString(std::string& out, std::string_view s) {
  putU32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

std::string wrapLines(const std::string& b64) {
  std::string out;
  for (size_t i = 0; i < b64.size(); i += 70) {
    out += b64.substr(i, 70) + "\n";
  }
  return out;
}

// The "openssh-key-v1" container with one unencrypted Ed25519 key.
std::string openSshKey(const std::array<unsigned char, 32>& seed,
                       const std::array<unsigned char, 32>& pub) {
  std::string pubBytes(reinterpret_cast<const char*>(pub.data()), pub.size());
  std::string pubBlob;
  putString(pubBlob, "ssh-ed25519");
  putString(pubBlob, pubBytes);

  uint32_t check = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&check), sizeof check);
  std::string priv;
  putU32(priv, check);
  putU32(priv, check);
  putString(priv, "ssh-ed25519");
  putString(priv, pubBytes);
  putString(priv, std::string(reinterpret_cast<const char*>(seed.data()), seed.size()) + pubBytes);
  putString(priv, "");
  for (char pad = 1; priv.size() % 8 != 0; ++pad) {
    priv.push_back(pad);
  }

  std::string blob("openssh-key-v1", 15);  // the magic includes its terminating NUL
  putString(blob, "none");
  putString(blob, "none");
  putString(blob, "");
  putU32(blob, 1);
  putString(blob, pubBlob);
  putString(blob, priv);
  return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + wrapLines(util::Base64Encode(blob)) +
         "-----END OPENSSH PRIVATE KEY-----\n";
}

}  // namespace

std::optional<std::string> Ed25519PemAsOpenSsh(const std::string& pem,
                                               const std::string& passphrase) {
  if (!pem.starts_with("-----BEGIN PRIVATE KEY-----") &&
      !pem.starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----")) {
    return std::nullopt;
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  auto* phrase = const_cast<char*>(passphrase.c_str());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, phrase), &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return std::nullopt;
  }
  std::array<unsigned char, 32> seed{};
  std::array<unsigned char, 32> pub{};
  size_t seedLength = seed.size();
  size_t pubLength = pub.size();
  if (EVP_PKEY_get_raw_private_key(key.get(), seed.data(), &seedLength) != 1 ||
      EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &pubLength) != 1) {
    return std::nullopt;
  }
  std::string converted = openSshKey(seed, pub);
  OPENSSL_cleanse(seed.data(), seed.size());
  return converted;
}

}  // namespace corvane::ssh
