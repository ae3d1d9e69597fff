#pragma once

#include <string>
#include <vector>

namespace corvane::platform {

// The process's environment as "NAME=value" entries, with `overrides` in place of the entries of
// the same names: what a child started with them sees.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides);

// The null-ended list of C strings exec and posix_spawn take for argv and envp; it points into
// `texts`, which must outlive it.
std::vector<char*> ExecList(const std::vector<std::string>& texts);

}  // namespace corvane::platform
