#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/version.h"

namespace corvane::app {
namespace {

using Action = CommandLine::Action;

TEST(ReadCommandLine, TakesOneTargetOrAnOptionThatNeedsNoWindow) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string address;  // empty: no target
  };
  const Case cases[] = {
      {{}, Action::Run, ""},
      {{"ssh://root@10.0.0.5:2222"}, Action::Run, "10.0.0.5"},
      {{"sftp://deploy@web-1/var/www"}, Action::Run, "web-1"},
      {{"admin@[::1]:2200"}, Action::Run, "::1"},
      {{"--version"}, Action::ShowVersion, ""},
      {{"-h"}, Action::ShowHelp, ""},
      // Help wins over what follows, even what does not read.
      {{"--help", "--bogus"}, Action::ShowHelp, ""},
  };
  for (const Case& c : cases) {
    const std::string args = c.args.empty() ? "(none)" : c.args.front();
    auto line = ReadCommandLine(c.args);
    ASSERT_TRUE(line) << args << ": " << line.error().Message();
    EXPECT_EQ(line->action, c.action) << args;
    EXPECT_EQ(line->target ? line->target->Address : "", c.address) << args;
    EXPECT_EQ(line->targetText, c.address.empty() ? "" : c.args.front()) << args;
  }
}

TEST(ReadCommandLine, RefusesWhatItCannotOpenNamingTheArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "未知选项: --bogus"},
      {{"a@host", "b@host"}, "只能给出一个连接目标，多出了: b@host"},
      {{"ssh://root:pw@host"}, "无法打开 \"ssh://root:pw@host\": 链接中带有密码"},
      {{"http://host"}, "只能打开 ssh:// 和 sftp://"},
  };
  for (const Case& c : cases) {
    auto line = ReadCommandLine(c.args);
    ASSERT_FALSE(line) << c.args.front();
    EXPECT_NE(line.error().Message().find(c.message), std::string::npos) << line.error().Message();
  }
}

TEST(CommandLineTexts, NameTheVersionAndEveryOption) {
  EXPECT_EQ(VersionText(), "Corvane " + std::string(kVersion) + "\n");
  for (const char* named : {"--help", "--version", "ssh://", "sftp://", "[::1]"}) {
    EXPECT_NE(HelpText().find(named), std::string::npos) << named;
  }
}

}  // namespace
}  // namespace corvane::app
