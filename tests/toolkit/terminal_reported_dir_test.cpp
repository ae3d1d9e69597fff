/*
 * Checks that a terminal's working-directory reports are parsed into host and path and then held
 * by the engine. The first test gives DirFromOsc bare payloads, without escape prefix or
 * terminator; the second feeds whole sequences through an Engine and takes the result out.
 */
#include <gtest/gtest.h>

#include "toolkit/terminal/engine.h"
#include "toolkit/terminal/reported_dir.h"

namespace corvane::toolkit::terminal {
namespace {

TEST(ReportedDir, EachKindOfReportGivesItsDirectoryAndOthersNone) {
  struct Case {
    std::string_view osc;
    std::optional<ReportedDir> dir;
  };
  // A percent sign without two hex digits after it stays literal, so 50% survives, while %0A
  // decodes to a line feed and voids the whole report.
  const Case cases[] = {
      {"7;file://srv/home/ann", ReportedDir{"srv", "/home/ann"}},
      {"7;file:///tmp/a%20b%2Fc", ReportedDir{"", "/tmp/a b/c"}},
      {"7;file://srv/%E4%B8%AD%E6%96%87", ReportedDir{"srv", "/中文"}},
      {"7;file://srv/50%", ReportedDir{"srv", "/50%"}},
      {"633;P;Cwd=/srv/a\\x3bb\\\\c", ReportedDir{"", "/srv/a;b\\c"}},
      {"1337;CurrentDir=/var/log", ReportedDir{"", "/var/log"}},
      {"3008;start=1a;user=ann;hostname=box;cwd=/opt/x\\x3by", ReportedDir{"box", "/opt/x;y"}},
      {"3008;start=1a;user=ann", std::nullopt},
      {"7;file://srv", std::nullopt},
      {"7;http://srv/tmp", std::nullopt},
      {"7;file://srv/tmp%0Aevil", std::nullopt},
      {"633;P;Cwd=relative", std::nullopt},
      {"633;A", std::nullopt},
      {"1337;SetMark", std::nullopt},
      {"8;;file:///tmp", std::nullopt},
      {"2;title", std::nullopt},
      {"7", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.osc);
    EXPECT_EQ(DirFromOsc(c.osc), c.dir);
  }
}

TEST(ReportedDir, TheEngineKeepsTheLastReportUntilTaken) {
  Engine e(20, 3, 10);
  // The two reports end in BEL and in ESC backslash. The letter a needs its own literal, since
  // \x07a would read as a single hex escape.
  e.Feed(
      "\x1b]7;file://h/one\x07"
      "a"
      "\x1b]7;file://h/two\x1b\\");
  EXPECT_EQ(e.TakeReportedDir(), (ReportedDir{"h", "/two"}));
  EXPECT_EQ(e.TakeReportedDir(), std::nullopt);
  EXPECT_EQ(e.View().Active().Row(0)[0].ch, U'a') << "nothing of the report is shown";
}

}  // namespace
}  // namespace corvane::toolkit::terminal
