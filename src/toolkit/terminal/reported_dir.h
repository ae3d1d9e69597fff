#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::toolkit::terminal {

// A directory a shell reports to its terminal, and the host it names, empty when it names none.
struct ReportedDir {
  std::string host;
  std::string path;
  bool operator==(const ReportedDir&) const = default;
};

// The directory an OSC string reports, given its text (the command number, a semicolon and its
// body): OSC 7 `file://host/path` (percent-encoded), OSC 633 `P;Cwd=path`, OSC 1337
// `CurrentDir=path` and OSC 3008 `…;hostname=host;…;cwd=path`. Nothing for other strings, or
// for a path that is not absolute or holds a control character.
std::optional<ReportedDir> DirFromOsc(std::string_view text);

}  // namespace corvane::toolkit::terminal
