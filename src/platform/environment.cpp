/*
 * Builds what a spawned child receives: this process's environment merged with the caller's
 * entries, and the pointer arrays exec reads.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <string_view>

namespace corvane::platform {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env(overrides);
  auto overridden = [&](std::string_view entry) {
    // Names are compared up to the first '=', so an override "PATH=/x" hides the inherited PATH
    // but leaves PATH_INFO alone.
    std::string_view name = entry.substr(0, entry.find('='));
    for (const std::string& o : overrides) {
      if (std::string_view(o).substr(0, o.find('=')) == name) {
        return true;
      }
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) {
      env.emplace_back(*e);
    }
  }
  return env;
}

std::vector<char*> ExecList(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& t : texts) {
    out.push_back(const_cast<char*>(t.c_str()));
  }
  out.push_back(nullptr);
  return out;
}

}  // namespace corvane::platform
