#pragma once

#include <cstdint>
#include <string>

#include "core/util/timestamp.h"

namespace corvane::model {

struct Group {
  std::string ID;
  std::string Name;
  std::string ParentID;  // groups are flat: always empty
  std::int64_t SortOrder = 0;
  util::TimePoint CreatedAt{};
  util::TimePoint UpdatedAt{};
};

}  // namespace corvane::model
