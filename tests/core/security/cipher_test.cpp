/*
 * Pins down the cipher service from outside: the stored format, its error texts and how it treats
 * the key file. A service given a key path loads or creates a 32-byte key there, then turns text
 * into base64 and back. `openWithOpenSSL` decrypts on its own with the raw key, so a change of
 * format fails here even when Encrypt and Decrypt still agree with each other.
 */
#include "core/security/cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/base64.h"
#include "support/temp_home.h"

namespace corvane::security {
namespace {

using corvane::testing::ReadBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteBytes;

// The mask drops the file type and keeps the permission bits, including setuid, setgid and sticky,
// so the octal comparisons are exact.
mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Opens a stored value with nothing but OpenSSL and the raw key: the stored format itself.
std::optional<std::string> openWithOpenSSL(const std::string& key, const std::string& stored) {
  std::string raw = util::Base64Decode(stored).value();
  // The 12-byte nonce and 16-byte tag make 28 bytes, the least a value can hold even with no text.
  if (raw.size() < 28) {
    return std::nullopt;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(raw.data());
  size_t bodySize = raw.size() - 28;
  std::string plain(bodySize, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  // Nonce first, cipher text from byte 12, tag in the last 16 bytes. The tag has to be set before
  // the final call, because that is where GCM checks it; the decrypted text counts only if that
  // call succeeds.
  bool ok =
      EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + 12,
                        static_cast<int>(bodySize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, bytes + 12 + bodySize) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok ? std::optional(plain) : std::nullopt;
}

TEST(Cipher, StoredFormIsBase64OfNonceCipherTextAndTagUnderTheKeyFile) {
  TempDir dir;
  auto keyPath = dir.Path() / "data" / "master.key";
  auto cipher = NewCipherService(keyPath.string());
  ASSERT_TRUE(cipher) << cipher.error().Message();

  std::string key = ReadBytes(keyPath);
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(modeOf(keyPath), 0600u);
  EXPECT_EQ(modeOf(keyPath.parent_path()), 0700u);

  const std::string secret = "s3cret-密码";
  std::string stored = (*cipher)->Encrypt(secret).value();
  // In UTF-8 the secret is 7 + 6 = 13 bytes, so 41 bytes are stored; GCM adds no padding.
  EXPECT_EQ(util::Base64Decode(stored)->size(), secret.size() + 28);
  EXPECT_EQ(openWithOpenSSL(key, stored), secret);

  std::string again = (*cipher)->Encrypt(secret).value();
  EXPECT_NE(again, stored) << "each value needs a fresh nonce";
  EXPECT_EQ((*cipher)->Decrypt(again).value(), secret);

  // The same file opens with a second service: the key persisted.
  auto reopened = NewCipherService(keyPath.string());
  EXPECT_EQ((*reopened)->Decrypt(stored).value(), secret);
}

TEST(Cipher, DecryptFailuresSayWhy) {
  auto cipher = NewCipherService("").value();
  std::string stored = cipher->Encrypt("password").value();
  std::string raw = util::Base64Decode(stored).value();
  // Byte 14 lies behind the nonce, in the cipher text. The length stays right, so only the tag
  // check can notice the change.
  raw[14] ^= 0x01;
  std::string flipped = util::Base64Encode(raw);

  // Twenty bytes are too few for nonce and tag together, yet they give the authentication error,
  // not the length error. In the first input, byte 3 is the space.
  struct Case {
    std::string input;
    std::string message;
  } cases[] = {
      {"not base64!", "invalid base64 cipher: illegal base64 data at input byte 3"},
      {util::Base64Encode("short"), "ciphertext too short"},
      {util::Base64Encode(std::string(20, 'x')),
       "decryption failed (wrong key or corrupted data): message authentication failed"},
      {flipped, "decryption failed (wrong key or corrupted data): message authentication failed"},
  };
  for (const auto& c : cases) {
    auto plain = cipher->Decrypt(c.input);
    ASSERT_FALSE(plain) << c.input;
    EXPECT_EQ(plain.error().Message(), c.message);
  }
  EXPECT_EQ(cipher->Decrypt("").value(), "");
  EXPECT_EQ(cipher->Encrypt("").value(), "");
}

TEST(Cipher, KeyFileOfWrongLengthIsReplaced) {
  TempDir dir;
  // An empty file, and one byte either side of the right length.
  for (size_t size : {0u, 31u, 33u}) {
    auto keyPath = dir.Path() / ("master-" + std::to_string(size) + ".key");
    WriteBytes(keyPath, std::string(size, 'k'));
    ::chmod(keyPath.c_str(), 0644);

    auto cipher = NewCipherService(keyPath.string());
    ASSERT_TRUE(cipher) << cipher.error().Message();
    std::string key = ReadBytes(keyPath);
    EXPECT_EQ(key.size(), 32u);
    // Cutting the 33-byte file to size would give exactly 32 times k, so this shows that the key
    // is new.
    EXPECT_NE(key, std::string(32, 'k'));
    EXPECT_EQ(modeOf(keyPath), 0600u);
  }
}

TEST(Cipher, AKeyFileThatCannotBeReadStopsAndIsLeftAsItIs) {
  TempDir dir;
  auto inPlace = dir.Path() / "directory.key";  // exists, and every read of it fails
  std::filesystem::create_directory(inPlace);
  // Unlike a wrong length, a failed read must not lead to a new key: values stored under the old
  // one would no longer open.
  auto cipher = NewCipherService(inPlace.string());
  ASSERT_FALSE(cipher);
  EXPECT_TRUE(cipher.error().Message().starts_with("failed to read key file: read "))
      << cipher.error().Message();
  EXPECT_TRUE(std::filesystem::is_directory(inPlace));

  if (::geteuid() != 0) {  // the owner's permissions do not stop root
    auto locked = dir.Path() / "locked.key";
    WriteBytes(locked, std::string(32, 'k'));
    ::chmod(locked.c_str(), 0);
    ASSERT_FALSE(NewCipherService(locked.string()));
    ::chmod(locked.c_str(), 0600);
    // Once the mode lets the test read it again, the file must hold the same bytes, which shows
    // that no new key was written over it.
    EXPECT_EQ(ReadBytes(locked), std::string(32, 'k'));
  }
}

TEST(Cipher, AKeyFileOpenToOthersIsKeptAndMadePrivate) {
  TempDir dir;
  auto keyPath = dir.Path() / "master.key";
  const std::string key(32, 'k');
  WriteBytes(keyPath, key);
  ::chmod(keyPath.c_str(), 0644);
  auto cipher = NewCipherService(keyPath.string());
  ASSERT_TRUE(cipher) << cipher.error().Message();
  EXPECT_EQ(ReadBytes(keyPath), key);
  EXPECT_EQ(modeOf(keyPath), 0600u);
  auto stored = (*cipher)->Encrypt("secret").value();
  EXPECT_EQ(openWithOpenSSL(key, stored), "secret") << "the file's key is the one in use";
}

TEST(Cipher, AnotherKeyCannotOpenTheValue) {
  auto a = NewCipherService("").value();
  auto b = NewCipherService("").value();
  auto opened = b->Decrypt(a->Encrypt("x").value());
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().Message().starts_with("decryption failed"));
}

TEST(Cipher, UnwritableKeyDirectoryFailsWithTheChain) {
  TempDir dir;
  // A regular file in the parent's place makes the mkdir fail even for root, whom permissions
  // would not stop.
  WriteBytes(dir.Path() / "blocker", "a file where the directory should be");
  auto cipher = NewCipherService((dir.Path() / "blocker" / "master.key").string());
  ASSERT_FALSE(cipher);
  EXPECT_TRUE(cipher.error().Message().starts_with("failed to create key dir: mkdir "))
      << cipher.error().Message();
}

}  // namespace
}  // namespace corvane::security
