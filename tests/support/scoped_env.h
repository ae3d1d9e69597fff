#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace corvane::testing {

// Sets (or, given nothing, unsets) an environment variable for the life of the object, then
// puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name(std::move(name)) {
    if (const char* old = std::getenv(this->name.c_str())) {
      previous = old;
    }
    set(value);
  }
  ~ScopedEnv() { set(previous); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::string name;
  std::optional<std::string> previous;
};

}  // namespace corvane::testing
