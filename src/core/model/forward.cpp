/*
 * Converts port forwards between Forward values and the text form of ssh's -L, -R and -D options,
 * one per line for a list. ParseForward splits a spec with fields and assigns meaning by the
 * number of fields; ForwardSpec writes it back, restoring the brackets that fields removed.
 * ParseForwardLine and DescribeForward add the option in front, and DecodeForwards and
 * EncodeForwards apply them to whole lists.
 */
#include "core/model/forward.h"

#include <algorithm>
#include <optional>

#include "core/model/ssh_command.h"
#include "core/util/text.h"

namespace corvane::model {
namespace {

constexpr std::string_view kBlanks = " \t";

// The fields between colons; a field in brackets keeps its colons (an IPv6 address).
std::optional<std::vector<std::string_view>> fields(std::string_view spec) {
  std::vector<std::string_view> out;
  size_t at = 0;
  // Runs once more when at equals the size, so a trailing colon yields a last, empty field:
  // "8080:" gives "8080" and "".
  while (at <= spec.size()) {
    if (at < spec.size() && spec[at] == '[') {
      const size_t close = spec.find(']', at);
      // "[]" is no address: it must not turn into the empty one, which means every address.
      if (close == std::string_view::npos || close == at + 1 ||
          (close + 1 < spec.size() && spec[close + 1] != ':')) {
        return std::nullopt;
      }
      out.push_back(spec.substr(at + 1, close - at - 1));
      // Skips the bracket and the colon after it. When the bracket ends the spec, this lands past
      // the size and stops the loop without adding an empty field.
      at = close + 2;
      continue;
    }
    const size_t colon = spec.find(':', at);
    out.push_back(spec.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos) {
      break;
    }
    at = colon + 1;
  }
  return out;
}

// A blank or a control character inside a spec is no part of an address or a port.
bool hasBlankOrControl(std::string_view spec) {
  // Taking the byte as unsigned keeps UTF-8 bytes from comparing as less than a blank.
  return std::ranges::any_of(spec, [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

std::string bracketed(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

std::unexpected<util::Error> unreadable(std::string_view spec) {
  return util::Fail("端口转发格式不正确：" + std::string(spec));
}

}  // namespace

std::string_view ForwardOption(ForwardKind kind) {
  switch (kind) {
    case ForwardKind::Local:
      return "-L";
    case ForwardKind::Remote:
      return "-R";
    case ForwardKind::Dynamic:
      return "-D";
  }
  return "-L";
}

util::Result<Forward> ParseForward(ForwardKind kind, std::string_view spec) {
  spec = util::TrimSpace(spec);
  auto parts = fields(spec);
  const size_t targetFields = kind == ForwardKind::Dynamic ? 0 : 2;
  if (!parts || hasBlankOrControl(spec) || parts->size() < 1 + targetFields ||
      parts->size() > 2 + targetFields) {
    return unreadable(spec);
  }
  Forward forward;
  forward.Kind = kind;
  size_t at = 0;
  if (parts->size() == 2 + targetFields) {
    // An empty address before the port means every address, as with ssh.
    forward.BindAddress = (*parts)[at].empty() ? "*" : std::string((*parts)[at]);
    ++at;
  }
  auto bindPort = parsePort((*parts)[at++]);
  if (!bindPort) {
    return unreadable(spec);
  }
  forward.BindPort = *bindPort;
  if (targetFields > 0) {
    auto targetPort = parsePort((*parts)[at + 1]);
    if ((*parts)[at].empty() || !targetPort) {
      return unreadable(spec);
    }
    forward.TargetHost = (*parts)[at];
    forward.TargetPort = *targetPort;
  }
  return forward;
}

std::string ForwardSpec(const Forward& forward) {
  std::string spec;
  // An empty address is left out while "*" is written, which keeps "none given" apart from "every
  // address" when the text is read again.
  if (!forward.BindAddress.empty()) {
    spec = bracketed(forward.BindAddress) + ":";
  }
  spec += std::to_string(forward.BindPort);
  if (forward.Kind != ForwardKind::Dynamic) {
    spec += ":" + bracketed(forward.TargetHost) + ":" + std::to_string(forward.TargetPort);
  }
  return spec;
}

std::string DescribeForward(const Forward& forward) {
  return std::string(ForwardOption(forward.Kind)) + " " + ForwardSpec(forward);
}

util::Result<Forward> ParseForwardLine(std::string_view line) {
  line = util::TrimSpace(line);
  for (ForwardKind kind : {ForwardKind::Local, ForwardKind::Remote, ForwardKind::Dynamic}) {
    const std::string_view option = ForwardOption(kind);
    if (line.starts_with(option)) {
      // The blank after the option is trimmed by ParseForward, so "-L 8080:db:80" and
      // "-L8080:db:80" read the same.
      return ParseForward(kind, line.substr(option.size()));
    }
  }
  return unreadable(line);
}

std::string EncodeForwards(const std::vector<Forward>& forwards) {
  std::string text;
  for (const Forward& forward : forwards) {
    text += DescribeForward(forward) + "\n";
  }
  return text;
}

std::vector<Forward> DecodeForwards(std::string_view text) {
  std::vector<Forward> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Moves on before the line is examined, so skipping a blank line cannot stall the loop. The
    // last line needs no newline.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.find_first_not_of(kBlanks) == std::string_view::npos) {
      continue;
    }
    // A line that cannot be read is left out, and the ones after it are still decoded.
    if (auto forward = ParseForwardLine(line)) {
      out.push_back(std::move(*forward));
    }
  }
  return out;
}

}  // namespace corvane::model
