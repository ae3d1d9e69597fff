#pragma once

#include <string>
#include <string_view>

// Downloads never replace what is already in the download folder: like a browser, they take
// the next free name, "name (1).ext", "name (2).ext".
namespace corvane::transfer {

// The name with the number `n` put before its extension: "a (1).txt", "a (1).tar.gz",
// ".bashrc (1)", "folder.d (1)" for a folder (which has no extension).
std::string NumberedName(std::string_view name, int n, bool folder);

// `dir`/`name`, or the first numbered name in `dir` that no entry (a dangling link included)
// holds yet.
std::string FreeLocalPath(const std::string& dir, const std::string& name, bool folder);

}  // namespace corvane::transfer
