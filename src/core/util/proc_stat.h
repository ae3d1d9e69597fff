#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::util {

// The fields of a Linux /proc/<pid>/stat line that place a process among its terminal's.
struct ProcStat {
  long pid = 0;
  std::string comm;  // the program's name, at most 15 bytes
  long ppid = 0;
  long pgrp = 0;
  long ttyNr = 0;  // 0: no controlling terminal
  long tpgid = 0;  // the terminal's foreground process group; -1 or 0 when none
};

// "pid (comm) state ppid pgrp session tty_nr tpgid …"; the name may hold spaces and
// parentheses, so it ends at the last ')'. Nothing for a line that is not one.
std::optional<ProcStat> ParseProcStat(std::string_view line);

// The positive numbers of a space-separated list, as /proc/<pid>/task/<tid>/children has them;
// anything else in it is skipped.
std::vector<long> ParsePidList(std::string_view text);

}  // namespace corvane::util
