/*
 * Checks how a process's stat line and a list of pids are read from text. A stat line is accepted
 * whole or refused whole, with the name ending at its last closing parenthesis, while a pid list
 * drops its bad entries and keeps the others in order.
 */
#include "core/util/proc_stat.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(ProcStat, TheFieldsThatPlaceAProcessAmongItsTerminalsAreRead) {
  const auto bash = ParseProcStat("4242 (bash) S 4200 4242 4242 34816 4300 4194560 11 0 0 0\n");
  ASSERT_TRUE(bash);
  EXPECT_EQ(bash->pid, 4242);
  EXPECT_EQ(bash->comm, "bash");
  EXPECT_EQ(bash->ppid, 4200);
  EXPECT_EQ(bash->pgrp, 4242);
  EXPECT_EQ(bash->ttyNr, 34816);
  EXPECT_EQ(bash->tpgid, 4300);

  const auto odd = ParseProcStat("7 (a) b (c)) R 1 7 7 0 -1 0");
  ASSERT_TRUE(odd) << "a name with spaces and parentheses ends at the last one";
  EXPECT_EQ(odd->comm, "a) b (c)");
  EXPECT_EQ(odd->tpgid, -1);

  // The third text is well formed but stops after the session, so the terminal and its foreground
  // group are missing.
  for (std::string_view broken : {"", "4242 bash S 1 2 3 4 5", "4242 (bash) S 1 2 3",
                                  "x (bash) S 1 2 3 4 5", "4242 (bash) S 1 2 3 x 5", "(", ")"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(ParseProcStat(broken));
  }
}

TEST(ProcStat, APidListKeepsItsPositiveNumbers) {
  EXPECT_EQ(ParsePidList("4243 4250 \n"), (std::vector<long>{4243, 4250}));
  // The twenty-digit number does not fit a 64-bit long and is dropped, not clamped.
  EXPECT_EQ(ParsePidList("  12 x -3 0 99999999999999999999 7"), (std::vector<long>{12, 7}));
  EXPECT_TRUE(ParsePidList("").empty());
}

}  // namespace
}  // namespace corvane::util
