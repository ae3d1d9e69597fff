#pragma once

#include <string>
#include <string_view>

// Remote paths are "/"-separated whatever the local system uses.
namespace corvane::sftp {

// Lexical cleaning: duplicate separators, "." elements and resolvable ".." elements go; the
// empty path becomes ".".
std::string CleanPath(std::string_view path);

// Joins and cleans; an empty element is skipped.
std::string JoinPath(std::string_view dir, std::string_view name);

// The last element, after trailing separators are dropped ("" for "", "/" for "/").
std::string BaseName(std::string_view path);

}  // namespace corvane::sftp
