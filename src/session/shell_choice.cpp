/*
 * Turns a host's shell type into the command line of a local shell, for two kinds of caller.
 * FindShell consults the environment when the type leaves the choice open, and ends in the
 * automatic choice for an unknown name or a missing program. ResolveShell leaves the environment
 * variable out, falls back to DefaultShell, and passes an unknown name through. Both match names
 * in lower case.
 */
#include "session/shell_choice.h"

#include <cstdlib>

#include "assets/natives.h"
#include "core/util/text.h"
#include "platform/process.h"
#include "toolkit/terminal/view.h"

namespace corvane::session {
namespace {

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Changes only ASCII letters, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// The name a host or $CORVANE_SHELL gives; empty for the automatic choice.
std::string chosenName(std::string_view shellType, bool consultEnvironment) {
  std::string name(util::TrimSpace(shellType));
  if ((name.empty() || name == "auto") && consultEnvironment) {
    name = util::TrimSpace(envValue("CORVANE_SHELL"));
  }
  return name == "auto" ? std::string() : name;
}

std::string loginShell() {
  auto shell = platform::FindOnPath(envValue("SHELL"));
  return shell ? *shell : "/bin/sh";
}

// An error and an empty path both count as having no carried BusyBox, so callers need to test only
// the optional.
std::optional<std::string> carriedBusybox() {
  auto path = assets::natives::EnsureBusybox();
  return path && !path->empty() ? std::optional(*path) : std::nullopt;
}

ShellChoice busybox(const std::string& path) {
  // BusyBox takes the applet to run from its first argument, so "sh" must come before the shell's
  // own options.
  return {{path, "sh", "-l", "-i"}, true};
}

ShellChoice automatic() {
  if (auto path = carriedBusybox()) {
    return busybox(*path);
  }
  if (auto path = platform::FindOnPath("busybox")) {
    return busybox(*path);
  }
  if (auto bash = platform::FindOnPath("bash")) {
    return {{*bash, "-l", "-i"}, true};
  }
  // Without a terminal a shell prompts only when told it is interactive.
  return {{loginShell(), "-i"}, false};
}

}  // namespace

ShellChoice FindShell(std::string_view shellType) {
  const std::string key = lowered(chosenName(shellType, true));
  if (key == "cmd" || key == "cmd.exe") {
    return {{loginShell(), "-i"}, false};
  }
  // Without pwsh, control leaves this chain and reaches the automatic choice at the end, as it
  // does when the BusyBox or bash lookup below fails.
  if (key == "powershell" || key == "powershell.exe") {
    if (auto pwsh = platform::FindOnPath("pwsh")) {
      return {{*pwsh, "-NoLogo"}, false};
    }
  } else if (key == "busybox" || key == "busybox.exe") {
    if (auto path = carriedBusybox()) {
      return busybox(*path);
    }
  } else if (key == "bash" || key == "sh") {
    if (auto path = platform::FindOnPath(key)) {
      return {{*path, "-l", "-i"}, true};
    }
  }
  return automatic();
}

std::vector<std::string> ResolveShell(std::string_view shellType) {
  const std::string name = chosenName(shellType, false);
  const std::string key = lowered(name);
  if (key.empty()) {
    return DefaultShell();
  }
  if (key == "cmd" || key == "cmd.exe") {
    // Needs no "-i", unlike FindShell's commands: on a pty the shell finds a terminal and becomes
    // interactive by itself.
    return {loginShell()};
  }
  if (key == "powershell" || key == "powershell.exe") {
    auto pwsh = platform::FindOnPath("pwsh");
    return pwsh ? std::vector<std::string>{*pwsh, "-NoLogo"} : DefaultShell();
  }
  if (key == "busybox" || key == "busybox.exe") {
    auto path = carriedBusybox();
    return path ? busybox(*path).argv : DefaultShell();
  }
  if (key == "bash" || key == "sh") {
    auto path = platform::FindOnPath(key);
    return path ? std::vector<std::string>{*path} : DefaultShell();
  }
  // Returns the trimmed name rather than the lowered key, because file names are case-sensitive
  // here. It stays one argument: "Fish -l" is not split at the space.
  return {name};
}

std::vector<std::string> DefaultShell() {
  // Callers must allow for an empty vector, which has no argv[0] to run.
  return toolkit::terminal::DefaultShell().value_or(std::vector<std::string>{});
}

}  // namespace corvane::session
