#pragma once

#include <cstdint>
#include <string>

#include "core/util/timestamp.h"

namespace corvane::model {

// A command the user saved to run in a terminal with one click.
struct QuickCommand {
  std::string ID;
  std::string Title;
  std::string Command;
  std::string Group;      // a label of the user's choosing; empty for none
  bool SendEnter = true;  // false: the text is left at the prompt for the user to finish
  std::int64_t SortOrder = 0;
  util::TimePoint CreatedAt{};
};

}  // namespace corvane::model
