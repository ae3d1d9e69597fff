/*
 * Turns a shell type into the argument list to run, comparing the known shell names without regard
 * to case or surrounding blanks. The environment's override is read before the comparisons, so its
 * value goes through the same choices as a host's own setting.
 */
#include "session/local_shell.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/process.h"

namespace corvane::session {
namespace {

std::string trimmed(std::string_view text) {
  // The parameter is unsigned because isspace is undefined for negative char values.
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string envOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

}  // namespace

std::vector<std::string> ResolveShell(std::string_view shellType) {
  std::string name = trimmed(shellType);
  if (name.empty() || name == "auto") {
    name = trimmed(envOr("CORVANE_SHELL", ""));
  }
  std::string key = lowered(name);
  if (key.empty() || key == "auto") {
    return {};
  }
  if (key == "cmd" || key == "cmd.exe") {
    return {envOr("SHELL", "/bin/sh")};
  }
  if (key == "powershell" || key == "powershell.exe") {
    auto pwsh = platform::FindOnPath("pwsh");
    // An empty list, here and below, falls back to the default shell when the program is not
    // found.
    return pwsh ? std::vector<std::string>{*pwsh, "-NoLogo"} : std::vector<std::string>{};
  }
  if (key == "busybox" || key == "busybox.exe") {
    auto busybox = platform::FindOnPath(envOr("CORVANE_BUSYBOX", "busybox"));
    return busybox ? std::vector<std::string>{*busybox, "sh", "-l", "-i"}
                   : std::vector<std::string>{};
  }
  if (key == "bash" || key == "sh") {
    auto path = platform::FindOnPath(key);
    return path ? std::vector<std::string>{*path} : std::vector<std::string>{};
  }
  // Returns `name`, not the lowered `key`, because paths can be case-sensitive.
  return {name};
}

}  // namespace corvane::session
