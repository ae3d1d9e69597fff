#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// The first executable file of that name in the directories of PATH; a name with a slash is
// taken as a path and only checked.
std::optional<std::string> FindOnPath(std::string_view name);

}  // namespace corvane::platform
