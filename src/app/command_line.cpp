/*
 * Turns the program's arguments into one action with at most one connection target, and supplies
 * the help and version texts. Arguments are read left to right, and the first one that settles the
 * outcome ends the reading.
 */
#include "app/command_line.h"

#include "app/version.h"

namespace corvane::app {

using util::Fail;

util::Result<CommandLine> ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (const std::string& arg : args) {
    // Returns at once, so what follows is not checked: "--help --bogus" shows the help, while
    // "--bogus --help" is an error.
    if (arg == "-h" || arg == "--help") {
      line.action = CommandLine::Action::ShowHelp;
      return line;
    }
    if (arg == "--version") {
      line.action = CommandLine::Action::ShowVersion;
      return line;
    }
    // No host name starts with "-", so an option is never mistaken for a target.
    if (arg.starts_with("-")) {
      return Fail("未知选项: " + arg);
    }
    // Tested before parsing, so a second target is reported as surplus even if it would not parse.
    if (line.target) {
      return Fail("只能给出一个连接目标，多出了: " + arg);
    }
    model::ConnectTargetRead read = model::ParseConnectTarget(arg);
    if (!read.target) {
      return Fail("无法打开 \"" + arg + "\": " + read.error);
    }
    line.targetText = arg;
    line.target = std::move(read.target);
  }
  return line;
}

std::string HelpText() {
  return R"(用法: corvane [选项] [连接目标]

打开 Corvane 窗口；给出连接目标时，在新的 SSH 标签页中连接它：目标是已保存的主机
（地址、端口相同，给出用户名时用户名也相同）时打开该主机，否则像快速连接一样打开
临时主机。Corvane 已在运行时，请求交给已打开的窗口，窗口来到前台。

连接目标:
  ssh://[用户名@]主机[:端口]            如 ssh://root@192.168.1.10:2222
  sftp://[用户名@]主机[:端口][/路径]     打开方式同 ssh:// (文件面板从登录目录开始)
  [用户名@]主机[:端口]                  如 root@192.168.1.10
  IPv6 地址写在方括号中，如 ssh://[::1]:2222。链接中的用户名和路径可以使用百分号编码。
  链接中不能带密码 (用户名:密码@)：这样的链接会被拒绝。

选项:
  -h, --help     显示此帮助并退出
  --version      显示版本并退出
)";
}

std::string VersionText() {
  return "Corvane " + std::string(kVersion) + "\n";
}

}  // namespace corvane::app
