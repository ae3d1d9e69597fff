#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/terminal/lines.h"

namespace corvane::toolkit::terminal {

struct Link {
  Span span;
  std::string url;
};

// Only links to the web and FTP are opened: no scheme that would start another program, run a
// command or open a local file (which the desktop may run) on a click.
bool SafeLinkTarget(std::string_view url);

// The link under a point: a hyperlink the program marked (OSC 8), else a URL written out in the
// text, also one the right margin wrapped.
std::optional<Link> LinkAt(const Screen& screen, SelectionPoint p,
                           const std::function<std::string(std::uint16_t)>& marked);

// Hands the URL to the desktop's opener, `xdg-open`, as one argument without a shell; returns
// at once.
void OpenWithDesktop(const std::string& url);

}  // namespace corvane::toolkit::terminal
