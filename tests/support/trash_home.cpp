/*
 * Makes one temp dir on the first call, points XDG_DATA_HOME at it and returns the same path
 * afterwards.
 */
#include "support/trash_home.h"

#include <cstdlib>
#include <memory>

#include "support/temp_home.h"

namespace corvane::testing {

const std::filesystem::path& TrashDataHome() {
  static const auto dir = [] {
    auto made = std::make_unique<TempDir>();
    ::setenv("XDG_DATA_HOME", made->Path().c_str(), 1);
    return made;
  }();
  return dir->Path();
}

}  // namespace corvane::testing
