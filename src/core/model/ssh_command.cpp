#include "core/model/ssh_command.h"

#include <charconv>
#include <string>
#include <vector>

#include "core/util/text.h"

namespace corvane::model {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";
constexpr std::string_view kAddressQuotes = "[]'\"";
constexpr int kDefaultPort = 22;

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = text.find_first_not_of(kSpace);
  while (at != std::string_view::npos) {
    const size_t end = text.find_first_of(kSpace, at);
    out.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    at = text.find_first_not_of(kSpace, end);
  }
  return out;
}

Host temporaryHost(std::string name) {
  Host host;
  host.Name = std::move(name);
  host.Port = kDefaultPort;
  host.Username = "root";
  host.AuthType = model::auth_type::Password;
  host.IsEphemeral = true;
  return host;
}

}  // namespace

std::optional<int> parsePort(std::string_view text) {
  int port = 0;
  const char* end = text.data() + text.size();
  auto [stop, err] = std::from_chars(text.data(), end, port);
  if (text.empty() || err != std::errc() || stop != end || port < 1 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

std::string_view stripAddressQuotes(std::string_view text) {
  const size_t start = text.find_first_not_of(kAddressQuotes);
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(kAddressQuotes) - start + 1);
}

std::optional<Host> ParseSSHCommand(std::string_view text) {
  text = util::TrimSpace(text);
  // Lower case only, and a word of its own: "sshd" and "SSH" are other commands.
  if (text != "ssh" && !text.starts_with("ssh ") && !text.starts_with("ssh\t")) {
    return std::nullopt;
  }
  const std::vector<std::string_view> args = words(text);
  if (args.size() == 1) {
    return temporaryHost("临时连接");
  }

  int port = kDefaultPort;
  std::string_view user;
  std::string_view target;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-p" && hasValue) {
      port = parsePort(args[++i]).value_or(port);
    } else if (arg.starts_with("-p") && arg.size() > 2) {
      port = parsePort(arg.substr(2)).value_or(port);
    } else if (arg == "-l" && hasValue) {
      user = args[++i];
    } else if (arg.starts_with("-")) {
      // Other options' values are not consumed: they read as ordinary words.
    } else if (target.empty()) {
      target = arg;
    }
  }
  if (target.empty()) {
    return std::nullopt;
  }

  std::string_view password;
  std::string_view hostPart = target;
  if (const size_t at = target.find('@'); at != std::string_view::npos) {
    const std::string_view userInfo = target.substr(0, at);
    hostPart = target.substr(at + 1);
    const size_t colon = userInfo.find(':');
    user = userInfo.substr(0, colon);
    if (colon != std::string_view::npos) {
      password = userInfo.substr(colon + 1);
    }
  }
  // An IPv6 address needs its brackets: without them a decimal last group reads as the port.
  if (const size_t colon = hostPart.rfind(':'); colon != std::string_view::npos) {
    if (auto suffix = parsePort(hostPart.substr(colon + 1))) {
      port = *suffix;
      hostPart = hostPart.substr(0, colon);
    }
  }
  const std::string_view address = stripAddressQuotes(hostPart);
  if (address.empty()) {
    return std::nullopt;
  }

  Host host = temporaryHost("临时: " + std::string(address));
  host.Address = address;
  host.Port = port;
  if (!user.empty()) {
    host.Username = user;
  }
  host.Password = password;
  return host;
}

}  // namespace corvane::model
