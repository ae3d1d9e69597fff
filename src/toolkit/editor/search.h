#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "toolkit/editor/buffer.h"

namespace corvane::toolkit::editor {

using Range = std::pair<Position, Position>;

// The next match of `query` after `from` (before it when backwards), going round the end of the
// text; nothing when there is none. Without matchCase, letters A-Z match either case.
std::optional<Range> FindMatch(const Buffer& buffer, std::string_view query, bool matchCase,
                               Position from, bool backwards);
// True when the range holds exactly a match of the query.
bool IsMatch(const Buffer& buffer, Range range, std::string_view query, bool matchCase);
// Replaces every match, as one undo step; returns how many.
int ReplaceAll(Buffer& buffer, std::string_view query, std::string_view replacement,
               bool matchCase);

}  // namespace corvane::toolkit::editor
