#pragma once

#include <filesystem>

namespace corvane::testing {

// The data folder (XDG_DATA_HOME) whose trash every test of this process uses. GLib reads the
// variable once per process, so it is set on first use and kept until the process ends; the
// folder is removed then.
const std::filesystem::path& TrashDataHome();

}  // namespace corvane::testing
