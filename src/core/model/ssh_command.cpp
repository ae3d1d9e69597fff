/*
 * Takes a typed ssh line apart without running it. The public readers trim the text, check that it
 * starts with the ssh word, split it with words and hand the pieces to readWords, which gathers
 * ports, users, forwards, jumps and the target in one pass. targetOf then refines the target word,
 * and the callers turn the parts they need into a host, forwards or hops. The intermediate views
 * point into the caller's text, which must outlive them.
 */
#include "core/model/ssh_command.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "core/util/text.h"

namespace corvane::model {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";
constexpr std::string_view kAddressQuotes = "[]'\"";
constexpr int kDefaultPort = 22;

// Splits on white space alone; quotes stay part of the word, and stripAddressQuotes later removes
// those around an address.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = text.find_first_not_of(kSpace);
  while (at != std::string_view::npos) {
    const size_t end = text.find_first_of(kSpace, at);
    // For the last word end is npos, which takes the rest of the text; the search below then
    // starts at npos, finds nothing and ends the loop.
    out.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    at = text.find_first_not_of(kSpace, end);
  }
  return out;
}

// Supplies the defaults, root on port 22 with password login, that ParseSSHCommand overwrites with
// what the line gives.
Host temporaryHost(std::string name) {
  Host host;
  host.Name = std::move(name);
  host.Port = kDefaultPort;
  host.Username = "root";
  host.AuthType = model::auth_type::Password;
  host.IsEphemeral = true;
  return host;
}

// Lower case only, and a word of its own: "sshd" and "SSH" are other commands.
bool isSSHCommand(std::string_view trimmed) {
  return trimmed == "ssh" || trimmed.starts_with("ssh ") || trimmed.starts_with("ssh\t");
}

// ssh's options that take no value, which may stand before -L, -R, -D or -J in one word: "-fNL".
constexpr std::string_view kFlagLetters = "1246AaCfGgKkMNnqsTtVvXxYy";

// An option of those read here that takes a value, and the value when written in the same
// word: "-L8080:db:80".
struct ValueOption {
  char letter;
  std::string_view attached;
};

std::optional<ValueOption> valueOption(std::string_view arg) {
  if (!arg.starts_with('-')) {
    return std::nullopt;
  }
  // Skips the valueless flags to the first other letter: "-fNL8080:db:80" stops at L and leaves
  // "8080:db:80" attached. "-fN" runs to the end and "-i" stops at a letter not read here, so both
  // give nothing.
  const size_t letter = arg.find_first_not_of(kFlagLetters, 1);
  if (letter == std::string_view::npos ||
      std::string_view("LRDJ").find(arg[letter]) == std::string_view::npos) {
    return std::nullopt;
  }
  return ValueOption{arg[letter], arg.substr(letter + 1)};
}

ForwardKind forwardKind(char letter) {
  switch (letter) {
    case 'R':
      return ForwardKind::Remote;
    case 'D':
      return ForwardKind::Dynamic;
    default:
      return ForwardKind::Local;
  }
}

// What the words after "ssh" say.
struct CommandWords {
  std::optional<int> port;
  std::string_view user;
  std::string_view target;
  std::vector<Forward> forwards;
  std::optional<util::Error> firstUnreadableForward;
  std::optional<std::string_view> jump;  // the first -J, as ssh permits only one
};

void readForward(CommandWords& out, char letter, std::string_view value) {
  if (auto forward = ParseForward(forwardKind(letter), value)) {
    out.forwards.push_back(std::move(*forward));
  } else if (!out.firstUnreadableForward) {
    // Later errors are dropped, while forwards that do read are still collected.
    out.firstUnreadableForward = forward.error();
  }
}

CommandWords readWords(const std::vector<std::string_view>& args) {
  CommandWords out;
  // Starts at 1 to pass over "ssh" itself. Options after the target count too, so "ssh db -p 2222"
  // sets the port; a later readable -p or a later -l replaces an earlier one.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-p" && hasValue) {
      // The value is consumed even when it is no port, so the "abc" of "-p abc" is not mistaken
      // for the target, and an earlier port stays.
      if (auto port = parsePort(args[++i])) {
        out.port = port;
      }
    } else if (arg.starts_with("-p") && arg.size() > 2) {
      if (auto port = parsePort(arg.substr(2))) {
        out.port = port;
      }
    } else if (arg == "-l" && hasValue) {
      out.user = args[++i];
    } else if (auto option = valueOption(arg)) {
      std::string_view value = option->attached;
      // "-L8080:db:80" carries its value; "-L 8080:db:80" takes the next word.
      if (value.empty() && hasValue) {
        value = args[++i];
      }
      if (value.empty()) {
        continue;  // a trailing "-L" has nothing to read, as a trailing "-p"
      }
      if (option->letter != 'J') {
        readForward(out, option->letter, value);
      } else if (!out.jump) {
        out.jump = value;
      }
    } else if (arg.starts_with("-")) {
      // Other options' values are not consumed: they read as ordinary words.
    } else if (out.target.empty()) {
      out.target = arg;
    }
  }
  return out;
}

// The target word read with the options before it: "user:password@" replaces -l, ":port" -p.
std::optional<SSHCommandTarget> targetOf(const CommandWords& read) {
  if (read.target.empty()) {
    return std::nullopt;
  }
  SSHCommandTarget out;
  out.port = read.port;
  if (!read.user.empty()) {
    out.user = std::string(read.user);
  }
  std::string_view hostPart = read.target;
  // Traced for "admin:pw@[::1]:2222": the user part gives admin and pw, the last colon gives port
  // 2222, and "[::1]" loses its brackets to become "::1". With no port, the "1]" after the last
  // colon does not parse, so the address stays whole.
  if (const size_t at = hostPart.find('@'); at != std::string_view::npos) {
    const std::string_view userInfo = hostPart.substr(0, at);
    hostPart = hostPart.substr(at + 1);
    const size_t colon = userInfo.find(':');
    // Without a colon the count is npos and the whole part is the user. "@db" yields an empty
    // user, for which ParseSSHCommand keeps root.
    out.user = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) {
      out.password = userInfo.substr(colon + 1);
    }
  }
  // An IPv6 address needs its brackets: without them a decimal last group reads as the port.
  if (const size_t colon = hostPart.rfind(':'); colon != std::string_view::npos) {
    if (auto suffix = parsePort(hostPart.substr(colon + 1))) {
      out.port = *suffix;
      hostPart = hostPart.substr(0, colon);
    }
  }
  out.address = stripAddressQuotes(hostPart);
  if (out.address.empty()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<int> parsePort(std::string_view text) {
  int port = 0;
  const char* end = text.data() + text.size();
  auto [stop, err] = std::from_chars(text.data(), end, port);
  // Requiring stop to reach the end rejects "22x"; from_chars itself reports an error for a
  // leading blank or plus sign and for numbers too large for int.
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

std::optional<SSHCommandTarget> ReadSSHCommandTarget(std::string_view text) {
  text = util::TrimSpace(text);
  if (!isSSHCommand(text)) {
    return std::nullopt;
  }
  return targetOf(readWords(words(text)));
}

std::optional<Host> ParseSSHCommand(std::string_view text) {
  text = util::TrimSpace(text);
  if (!isSSHCommand(text)) {
    return std::nullopt;
  }
  const std::vector<std::string_view> args = words(text);
  // A bare "ssh" gets the default host with an empty address, whereas "ssh -v" gives nothing
  // because targetOf finds no target word.
  if (args.size() == 1) {
    return temporaryHost("临时连接");
  }
  CommandWords read = readWords(args);
  std::optional<SSHCommandTarget> target = targetOf(read);
  if (!target) {
    return std::nullopt;
  }
  Host host = temporaryHost("临时: " + target->address);
  host.Address = target->address;
  host.Port = target->port.value_or(kDefaultPort);
  if (target->user && !target->user->empty()) {
    host.Username = *target->user;
  }
  host.Password = target->password;
  host.Forwards = std::move(read.forwards);
  return host;
}

util::Result<std::vector<Forward>> ReadSSHCommandForwards(std::string_view text) {
  text = util::TrimSpace(text);
  if (!isSSHCommand(text)) {
    return std::vector<Forward>{};
  }
  CommandWords read = readWords(words(text));
  if (read.firstUnreadableForward) {
    return std::unexpected(std::move(*read.firstUnreadableForward));
  }
  return std::move(read.forwards);
}

util::Result<SSHCommandJumps> ReadSSHCommandJumps(std::string_view text) {
  text = util::TrimSpace(text);
  if (!isSSHCommand(text)) {
    return SSHCommandJumps{};
  }
  // The view outlives the temporary word list because it refers to the characters of text, not to
  // the list.
  const std::optional<std::string_view> jump = readWords(words(text)).jump;
  if (!jump) {
    return SSHCommandJumps{};
  }
  // Tested before parsing, since ParseProxyJump would accept "none" as a host name.
  if (*jump == "none") {
    return SSHCommandJumps{.named = true, .hops = {}};
  }
  std::optional<std::vector<SshJumpHop>> hops = ParseProxyJump(*jump);
  if (!hops) {
    return util::Fail("跳板机格式不正确：" + std::string(*jump));
  }
  return SSHCommandJumps{.named = true, .hops = std::move(*hops)};
}

}  // namespace corvane::model
