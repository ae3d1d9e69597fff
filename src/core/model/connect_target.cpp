/*
 * Splits a connection target from the outside in: scheme, then user, host and port, then the path.
 * ParseConnectTarget picks readLink when the text contains "://" and otherwise goes straight to
 * readAuthority, which both forms share. The link flag passed down switches the rules that differ,
 * such as percent escapes, the zone delimiter and bare IPv6 addresses. The first reader that fails
 * writes its reason into the result's error, and its callers hand the empty value up without
 * replacing that reason.
 */
#include "core/model/connect_target.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace corvane::model {
namespace {

// Each reader below gives its value, or nothing with the reason in `why`.
using Why = std::string;

struct HostPort {
  std::string address;
  int port = 0;
};

// Compares ASCII ranges directly, so the result does not depend on the locale and bytes of 0x80
// and above are simply not matched.
bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool hasControl(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    // Without the cast, UTF-8 bytes would be negative where char is signed and would count as
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  c = lowerAscii(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::optional<std::string> percentDecode(std::string_view text, Why& why) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "%4" at the end of the text is refused. The second is read only when
    // the first is valid, which keeps the index in range. "%41" gives 4 * 16 + 1 = 65, the letter
    // A.
    const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low < 0) {
      why = "链接中的百分号编码无效: " + std::string(text);
      return std::nullopt;
    }
    out += static_cast<char>(high * 16 + low);
    // Moves past both digits, so decoded output is not decoded again: "%2541" becomes "%41".
    i += 2;
  }
  return out;
}

// Empty means the default port.
std::optional<int> readPort(std::string_view text, Why& why) {
  if (text.empty()) {
    return 0;
  }
  int port = 0;
  const char* end = text.data() + text.size();
  auto [stop, err] = std::from_chars(text.data(), end, port);
  // The stop check refuses trailing text such as "22x", and err catches numbers too large for an
  // int. A written 0 is refused too, since 0 stands for a port that was not given.
  if (err != std::errc() || stop != end || port < 1 || port > 65535) {
    why = "端口无效: " + std::string(text) + " (应为 1-65535)";
    return std::nullopt;
  }
  return port;
}

bool isHostName(std::string_view text) {
  // An IPv4 address passes as a name. Percent signs do not, so a link's host cannot contain
  // escapes.
  return !text.empty() && text.front() != '-' && text.front() != '.' &&
         std::ranges::all_of(text,
                             [](char c) { return isAlnum(c) || c == '.' || c == '-' || c == '_'; });
}

// An IPv6 address with an optional zone ("fe80::1%eth0"), written "%25" in a link.
std::optional<std::string> readIPv6(std::string_view text, bool link, Why& why) {
  const std::string_view delimiter = link ? "%25" : "%";
  const size_t at = text.find(delimiter);
  const std::string address(text.substr(0, at));
  const std::string_view zone =
      at == std::string_view::npos ? std::string_view{} : text.substr(at + delimiter.size());
  in6_addr parsed{};
  // A delimiter with nothing after it, as in "fe80::1%", is an error and not an address without a
  // zone.
  const bool zoneValid =
      at == std::string_view::npos || (!zone.empty() && std::ranges::all_of(zone, [](char c) {
        return isAlnum(c) || c == '.' || c == '-' || c == '_' || c == '~';
      }));
  if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1 || !zoneValid) {
    why = "IPv6 地址无效: " + std::string(text);
    return std::nullopt;
  }
  // Both forms come out with a single percent sign: a link's "fe80::1%25eth0" becomes
  // "fe80::1%eth0".
  return zone.empty() ? address : address + "%" + std::string(zone);
}

// The text must start with '['. For "[::1]:2222" the address is "::1" and the rest ":2222"; an
// empty rest, or a lone colon, gives port 0.
std::optional<HostPort> readBracketed(std::string_view text, bool link, Why& why) {
  const size_t close = text.find(']');
  if (close == std::string_view::npos) {
    why = "IPv6 地址缺少 \"]\": " + std::string(text);
    return std::nullopt;
  }
  auto address = readIPv6(text.substr(1, close - 1), link, why);
  const std::string_view rest = text.substr(close + 1);
  // Tests the address first so that the reason readIPv6 gave is not overwritten.
  if (address && !rest.empty() && rest.front() != ':') {
    why = "主机地址无效: " + std::string(text);
    return std::nullopt;
  }
  auto port = address ? readPort(rest.empty() ? rest : rest.substr(1), why) : std::nullopt;
  if (!port) {
    return std::nullopt;
  }
  return HostPort{std::move(*address), *port};
}

std::optional<HostPort> readHostPort(std::string_view text, bool link, Why& why) {
  if (text.empty()) {
    why = "缺少主机地址";
    return std::nullopt;
  }
  if (text.front() == '[') {
    return readBracketed(text, link, why);
  }
  // Two colons or more: a bare IPv6 address, which leaves no room for a port.
  if (!link && std::ranges::count(text, ':') > 1) {
    auto address = readIPv6(text, link, why);
    if (!address) {
      return std::nullopt;
    }
    return HostPort{std::move(*address), 0};
  }
  const size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  // A bare IPv6 address in a link ends up here or at the port and is refused: "::1" leaves an
  // empty name, and "fe80::1" leaves ":1" as the port.
  if (!isHostName(name)) {
    why = "主机地址无效: " + std::string(name);
    return std::nullopt;
  }
  auto port =
      readPort(colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1), why);
  if (!port) {
    return std::nullopt;
  }
  return HostPort{std::string(name), *port};
}

std::optional<std::string> readUser(std::string_view text, bool link, Why& why) {
  // A password given along would have to be kept with the host, and links end up in browser
  // histories and shell logs: refuse it rather than drop it unseen.
  if (text.find(':') != std::string_view::npos) {
    why = "链接中带有密码，已拒绝：请去掉 \":密码\" 部分，连接时再输入密码";
    return std::nullopt;
  }
  if (link && text.find(';') != std::string_view::npos) {
    why = "不支持用户名后的连接参数 (\";\" 之后的部分)";
    return std::nullopt;
  }
  // Decoding comes after the colon check, so a link can still carry a colon within the user name:
  // "a%3Ab" gives "a:b".
  auto user = link ? percentDecode(text, why) : std::string(text);
  if (user && user->empty()) {
    why = "用户名为空";
    return std::nullopt;
  }
  // Needed although ParseConnectTarget has checked the raw text: "%0A" turns into a control
  // character only on decoding.
  if (user && hasControl(*user)) {
    why = "用户名含有控制字符";
    return std::nullopt;
  }
  return user;
}

std::optional<ConnectTarget> readAuthority(std::string_view text, bool link, Why& why) {
  ConnectTarget target;
  // The last '@' separates, so "me@corp@host" gives the user "me@corp". An '@' with nothing before
  // it is refused by readUser, not taken as no user given.
  const size_t at = text.rfind('@');
  if (at != std::string_view::npos) {
    auto user = readUser(text.substr(0, at), link, why);
    if (!user) {
      return std::nullopt;
    }
    target.Username = std::move(*user);
    text = text.substr(at + 1);
  }
  auto hostPort = readHostPort(text, link, why);
  if (!hostPort) {
    return std::nullopt;
  }
  target.Address = std::move(hostPort->address);
  target.Port = hostPort->port;
  return target;
}

// The folder an sftp:// link names; an ssh:// link names none.
std::optional<std::string> readPath(std::string_view path, bool sftp, Why& why) {
  if (!sftp) {
    if (!path.empty() && path != "/") {
      why = "ssh:// 链接不能带路径；要打开文件夹请用 sftp:// 链接";
      return std::nullopt;
    }
    return std::string();
  }
  // The leading slash is kept: "/srv/a%20b" gives "/srv/a b". An empty path stays empty.
  auto decoded = percentDecode(path, why);
  if (decoded && hasControl(*decoded)) {
    why = "路径含有控制字符";
    return std::nullopt;
  }
  return decoded;
}

std::optional<ConnectTarget> readLink(std::string_view scheme, std::string_view rest, Why& why) {
  const bool sftp = equalIgnoringCase(scheme, "sftp");
  if (!sftp && !equalIgnoringCase(scheme, "ssh")) {
    why = "不支持的链接类型 \"" + std::string(scheme) + "://\"：只能打开 ssh:// 和 sftp:// 链接";
    return std::nullopt;
  }
  // Tested on the undecoded text, so a folder name can still contain these characters as "%3F" or
  // "%23".
  if (rest.find_first_of("?#") != std::string_view::npos) {
    why = "链接不能带查询或片段 (\"?\" 或 \"#\" 之后的部分)";
    return std::nullopt;
  }
  // With no slash, find gives npos, and substr from there would throw. Capping it at the size
  // makes the path empty instead.
  const size_t slash = std::min(rest.find('/'), rest.size());
  auto target = readAuthority(rest.substr(0, slash), true, why);
  // A failed target also leaves the path empty, so the one check below covers both.
  auto path = target ? readPath(rest.substr(slash), sftp, why) : std::nullopt;
  if (!path) {
    return std::nullopt;
  }
  target->Path = std::move(*path);
  return target;
}

}  // namespace

ConnectTargetRead ParseConnectTarget(std::string_view text) {
  ConnectTargetRead read;
  if (text.empty()) {
    read.error = "缺少连接目标";
    return read;
  }
  if (hasControl(text)) {
    read.error = "连接目标含有控制字符";
    return read;
  }
  const size_t separator = text.find("://");
  // The readers write straight into read.error, which stays empty on success.
  read.target = separator == std::string_view::npos
                    ? readAuthority(text, false, read.error)
                    : readLink(text.substr(0, separator), text.substr(separator + 3), read.error);
  return read;
}

}  // namespace corvane::model
