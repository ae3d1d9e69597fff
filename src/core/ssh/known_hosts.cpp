#include "core/ssh/known_hosts.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/util/base64.h"

namespace corvane::ssh {
namespace {

struct Entry {
  bool revoked = false;
  std::string hosts;  // the first field: patterns or a hashed name
  ServerKey key;
};

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// "|1|base64(salt)|base64(HMAC-SHA1(salt, name))"
bool hashedNameMatches(const std::string& field, const std::string& name) {
  auto parts = split(field, '|');
  if (parts.size() != 4 || parts[1] != "1") {
    return false;
  }
  auto salt = util::Base64Decode(parts[2]);
  auto hash = util::Base64Decode(parts[3]);
  if (!salt || !hash) {
    return false;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()),
       reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest, &length);
  return hash->size() == length && std::memcmp(hash->data(), digest, length) == 0;
}

// OpenSSH's host patterns know only '*' and '?'; brackets are literal ("[host]:port").
bool wildcardMatches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// A comma-separated pattern list matches when a positive pattern matches and no negated one does.
bool patternListMatches(const std::string& list, const std::string& name) {
  bool matched = false;
  for (const auto& pattern : split(list, ',')) {
    bool negated = !pattern.empty() && pattern[0] == '!';
    std::string glob = negated ? pattern.substr(1) : pattern;
    if (wildcardMatches(glob, name)) {
      if (negated) {
        return false;
      }
      matched = true;
    }
  }
  return matched;
}

bool hostMatches(const Entry& entry, const std::string& name) {
  if (entry.hosts.starts_with("|")) {
    return hashedNameMatches(entry.hosts, name);
  }
  return patternListMatches(entry.hosts, name);
}

std::vector<Entry> readEntries(const std::string& path) {
  std::vector<Entry> entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first.starts_with("#")) {
      continue;
    }
    Entry entry;
    if (first.starts_with("@")) {
      if (first != "@revoked") {
        continue;
      }
      entry.revoked = true;
      fields >> first;
    }
    entry.hosts = first;
    if (fields >> entry.key.type >> entry.key.blob) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

bool endsWithNewlineOrEmpty(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) {
    return true;
  }
  char last = '\n';
  return ::pread(fd, &last, 1, size - 1) == 1 && last == '\n';
}

}  // namespace

KnownHosts::KnownHosts(std::string own, std::vector<std::string> readOnly)
    : own(std::move(own)), readOnly(std::move(readOnly)) {}

std::string KnownHosts::HostName(const std::string& address, int port) {
  return port == 22 ? address : "[" + address + "]:" + std::to_string(port);
}

HostKeyStatus KnownHosts::Check(const std::string& hostName, const ServerKey& key) const {
  std::vector<Entry> entries = readEntries(own);
  for (const auto& file : readOnly) {
    auto more = readEntries(file);
    entries.insert(entries.end(), more.begin(), more.end());
  }
  auto sameKey = [&](const Entry& e) { return e.key.type == key.type && e.key.blob == key.blob; };
  if (std::ranges::any_of(entries, [&](const Entry& e) { return e.revoked && sameKey(e); })) {
    return HostKeyStatus::Revoked;
  }
  bool anyForHost = false;
  bool sameTypeForHost = false;
  for (const auto& e : entries) {
    if (e.revoked || !hostMatches(e, hostName)) {
      continue;
    }
    if (sameKey(e)) {
      return HostKeyStatus::Known;
    }
    anyForHost = true;
    sameTypeForHost = sameTypeForHost || e.key.type == key.type;
  }
  if (sameTypeForHost) {
    return HostKeyStatus::Changed;
  }
  return anyForHost ? HostKeyStatus::OtherType : HostKeyStatus::Unknown;
}

util::Status KnownHosts::Add(const std::string& hostName, const ServerKey& key) const {
  int fd = ::open(own.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    return util::Fail("open " + own + ": " + std::strerror(errno));
  }
  std::string line = hostName + " " + key.type + " " + key.blob + "\n";
  if (!endsWithNewlineOrEmpty(fd)) {
    line.insert(line.begin(), '\n');
  }
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  int err = errno;
  ::close(fd);
  if (!ok) {
    return util::Fail("write " + own + ": " + std::strerror(err));
  }
  return {};
}

}  // namespace corvane::ssh
