/*
 * Exercises reading ssh config files, resolving an alias to its settings, parsing ProxyJump lists
 * and matching host patterns. The table cases write real files under a temporary home, read them
 * through `SshConfigFiles` and compare both the listed hosts and the skipped lines with what the
 * case expects. Smaller tests parse text directly or call one function. The fixture's home lasts
 * for one whole test, so the table loop clears `.ssh` between cases.
 */
#include "core/model/ssh_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace corvane::model {
namespace {

namespace fs = std::filesystem;

// What one listed alias should resolve to. A port of 0 means the config sets none; without a
// HostName line, hostName is the alias itself.
struct Expected {
  std::string alias, hostName, user;
  int port = 0;
  std::string identityFile;  // "HOME" stands for the home directory
  std::vector<SshJumpHop> proxyJump{};
};

// A line the reader should report, numbered from 1 in the file that holds it, which may be an
// included one.
struct Skip {
  std::string file;  // relative to the home directory
  int line;
  std::string text;
};

struct Case {
  std::string name;
  std::map<std::string, std::string> files;  // relative to the home directory
  std::vector<Expected> hosts;
  std::vector<Skip> skipped{};
};

std::string replaceHome(std::string text, const std::string& home) {
  if (text.starts_with("HOME")) {
    text = home + text.substr(4);
  }
  return text;
}

// Writes the files into a home of their own and reads its ~/.ssh/config from the disk.
class SshConfigFilesTest : public ::testing::Test {
 protected:
  SshConfig read(const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) {
      fs::create_directories((home() / path).parent_path());
      testing::WriteBytes(home() / path, text);
    }
    return ReadSshConfig(SshConfigFiles(home().string()), (home() / ".ssh/config").string());
  }
  const fs::path& home() const { return dir.Path(); }

  testing::TempDir dir;
};

// The first value found wins, in file order: web keeps port 2222 although `Host *` later says 22,
// while db sets none and gets 22. In the same way `ProxyJump NONE` shields t2 from the later
// wildcard jump. A negated pattern alone matches nothing, so nobody gets `User nobody`. Globbed
// files are read in name order, so alpha takes its user from 10-a.conf. A Host line in a file
// included under another Host is not listed, and guarded still gets Port 2022 from the line after
// its Include.
const Case kCases[] = {
    {.name = "first value wins and wildcard blocks apply in file order",
     .files = {{".ssh/config",
                "Host web\n"
                "  HostName=web.example.com\n"
                "  user deploy\n"
                "  PORT = 2222\n"
                "  User other\n"
                "Host *\n"
                "  User fallback\n"
                "  Port 22\n"
                "  IdentityFile ~/.ssh/id_web\n"
                "  IdentityFile ~/.ssh/id_second\n"
                "Host db\n"
                "  HostName 10.0.0.7\n"}},
     .hosts = {{"web", "web.example.com", "deploy", 2222, "HOME/.ssh/id_web"},
               {"db", "10.0.0.7", "fallback", 22, "HOME/.ssh/id_web"}}},
    {.name = "patterns with ? and negation are applied, never listed",
     .files = {{".ssh/config",
                "Host *.corp !legacy.corp\n"
                "  User corpuser\n"
                "Host ?ate gate legacy.corp APP.corp\n"
                "  Port 2200\n"
                "Host !gate\n"
                "  User nobody\n"
                "Host gate\n"
                "  HostName %h.example.com\n"}},
     .hosts = {{"gate", "gate.example.com", "", 2200, ""},
               {"legacy.corp", "legacy.corp", "", 2200, ""},
               {"APP.corp", "APP.corp", "corpuser", 2200, ""}}},
    {.name = "quotes, escapes and comments",
     .files = {{".ssh/config",
                "# a comment\n"
                "\n"
                "Host \"my server\" plain # the rest is a comment\r\n"
                "\tHostName \"10.0.0.1\"\n"
                "  IdentityFile \"~/keys/my key\"\n"
                "  User 'o''k'\n"
                "Host plain\n"
                "  User \"broken\n"
                "  Port 2020\n"}},
     .hosts = {{"my server", "10.0.0.1", "ok", 0, "HOME/keys/my key"},
               {"plain", "10.0.0.1", "ok", 2020, "HOME/keys/my key"}},
     .skipped = {{".ssh/config", 8, "User \"broken"}}},
    {.name = "keywords it cannot take are reported, Match blocks with them",
     .files = {{".ssh/config",
                "Host a\n"
                "  ProxyCommand ssh -W %h:%p b\n"
                "  LocalForward 8080 localhost:80\n"
                "  ServerAliveInterval 30\n"
                "  ForwardX11 yes\n"
                "  Port abc\n"
                "  ProxyJump a:99999\n"
                "Match host a\n"
                "  User matched\n"
                "Host b\n"
                "  DynamicForward 1080\n"
                "Host\n"
                "  User lost\n"}},
     .hosts = {{"a", "a", "", 0, ""}, {"b", "b", "", 0, ""}},
     .skipped = {{".ssh/config", 2, "ProxyCommand ssh -W %h:%p b"},
                 {".ssh/config", 3, "LocalForward 8080 localhost:80"},
                 {".ssh/config", 5, "ForwardX11 yes"},
                 {".ssh/config", 6, "Port abc"},
                 {".ssh/config", 7, "ProxyJump a:99999"},
                 {".ssh/config", 8, "Match host a"},
                 {".ssh/config", 9, "User matched"},
                 {".ssh/config", 11, "DynamicForward 1080"},
                 {".ssh/config", 12, "Host"}}},
    {.name = "Include globs relative to ~/.ssh, read in place and under their Host line",
     .files = {{".ssh/config",
                "Include conf.d/*.conf missing.conf\n"
                "Host main\n"
                "  HostName main.example.com\n"
                "Host guarded\n"
                "  Include ~/.ssh/guarded.inc\n"
                "  Port 2022\n"},
               {".ssh/conf.d/20-b.conf", "Host alpha\n  User second\nHost beta\n"},
               {".ssh/conf.d/10-a.conf", "Host alpha\n  HostName a.example\n  User first\n"},
               {".ssh/conf.d/notes.txt", "Host ignored\n"},
               {".ssh/guarded.inc", "User guard\nHost other\n  Port 1\n  Tunnel yes\n"}},
     .hosts = {{"alpha", "a.example", "first", 0, ""},
               {"beta", "beta", "", 0, ""},
               {"main", "main.example.com", "", 0, ""},
               {"guarded", "guarded", "guard", 2022, ""}},
     .skipped = {{".ssh/guarded.inc", 4, "Tunnel yes"}}},
    {.name = "ProxyJump chains, none, and a wildcard jump",
     .files = {{".ssh/config",
                "Host t1\n"
                "  ProxyJump ops@bastion:2200,[fe80::1]:22,ssh://inner\n"
                "Host t2\n"
                "  ProxyJump NONE\n"
                "Host *\n"
                "  ProxyJump jump\n"
                "Host t3\n"}},
     .hosts = {{"t1",
                "t1",
                "",
                0,
                "",
                {{"ops", "bastion", 2200}, {"", "fe80::1", 22}, {"", "inner", 0}}},
               {"t2", "t2", "", 0, ""},
               {"t3", "t3", "", 0, "", {{"", "jump", 0}}}}},
};

TEST_F(SshConfigFilesTest, ListsEachAliasWithTheSettingsSshWouldUse) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home() / ".ssh");
    const SshConfig config = read(c.files);
    EXPECT_TRUE(config.found);
    const std::vector<SshConfigHost> hosts = ListSshConfigHosts(config, home().string());
    // Hosts are compared by position, so the order of first mention counts too. A wrong size must
    // stop the test, as the loop indexes both vectors.
    ASSERT_EQ(hosts.size(), c.hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i) {
      const Expected& want = c.hosts[i];
      SCOPED_TRACE(want.alias);
      EXPECT_EQ(hosts[i].alias, want.alias);
      EXPECT_EQ(hosts[i].hostName, want.hostName);
      EXPECT_EQ(hosts[i].user, want.user);
      EXPECT_EQ(hosts[i].port, want.port);
      EXPECT_EQ(hosts[i].identityFile, replaceHome(want.identityFile, home().string()));
      EXPECT_EQ(hosts[i].proxyJump, want.proxyJump);
    }
    ASSERT_EQ(config.skipped.size(), c.skipped.size());
    for (size_t i = 0; i < c.skipped.size(); ++i) {
      EXPECT_EQ(config.skipped[i].file, (home() / c.skipped[i].file).string());
      EXPECT_EQ(config.skipped[i].line, c.skipped[i].line);
      EXPECT_EQ(config.skipped[i].text, c.skipped[i].text);
    }
  }
}

TEST_F(SshConfigFilesTest, AFileThatIncludesItselfEndsWithTheIncludeSkipped) {
  // A relative Include is looked up in ~/.ssh, so `Include config` names the file being read.
  // Reading must still end, list the alias once and leave the refused Include as the last skipped
  // entry.
  const SshConfig config = read({{".ssh/config", "Host self\n  User me\nInclude config\n"}});
  ASSERT_EQ(SshConfigAliases(config), std::vector<std::string>{"self"});
  EXPECT_EQ(ResolveSshHost(config, "self", home().string()).user, "me");
  ASSERT_FALSE(config.skipped.empty());
  EXPECT_EQ(config.skipped.back().text, "Include config");
}

TEST_F(SshConfigFilesTest, AMissingOrEmptyConfigHasNoHosts) {
  // `found` tells a missing file from one that is there but names no host: `Host *` is only a
  // pattern, so it yields no alias.
  SshConfig config = read({});
  EXPECT_FALSE(config.found);
  EXPECT_TRUE(SshConfigAliases(config).empty());
  config = read({{".ssh/config", "# nothing yet\nHost *\n  User me\n"}});
  EXPECT_TRUE(config.found);
  EXPECT_TRUE(SshConfigAliases(config).empty());
}

TEST(ResolveSshHost, AppliesPatternsToANameNoHostLineNames) {
  const SshConfigSource none;
  // IdentityFile stands before User and Port, so its tokens can only be filled once the whole
  // block has been applied. `%h` in HostName takes the name asked for, giving db.corp.internal,
  // and `%n` in the key path stays db.corp rather than that result.
  const SshConfig config = ParseSshConfig(none,
                                          "Host *.corp\n"
                                          "  HostName %h.internal\n"
                                          "  IdentityFile %d/.ssh/%n-%r@%p\n"
                                          "  User admin\n"
                                          "  Port 2200\n",
                                          "config");
  const SshConfigHost host = ResolveSshHost(config, "db.corp", "/home/u");
  EXPECT_EQ(host.hostName, "db.corp.internal");
  EXPECT_EQ(host.identityFile, "/home/u/.ssh/db.corp-admin@2200");
  EXPECT_EQ(ResolveSshHost(config, "db.example", "/home/u").hostName, "db.example");
}

TEST(ParseProxyJump, RefusesHopsThatDoNotRead) {
  // Port 0, nothing after the colon, an unclosed bracket, text right after a bracket and an empty
  // host are all refused. One bad hop refuses the whole list: `a,,b` fails although a and b are
  // fine alone.
  for (std::string_view bad : {"", "@host", "host:0", "host:", "[::1", "[::1]x", "a,,b", "a,"}) {
    EXPECT_FALSE(ParseProxyJump(bad).has_value()) << bad;
  }
  // Several colons without brackets read as a bare IPv6 address, so the last group is not taken
  // for a port.
  EXPECT_EQ(ParseProxyJump("fe80::1"), (std::vector<SshJumpHop>{{"", "fe80::1", 0}}));
  // The user ends at the last `@`, which leaves `a@b` as the user and c as the host.
  EXPECT_EQ(ParseProxyJump("a@b@c:7"), (std::vector<SshJumpHop>{{"a@b", "c", 7}}));
}

TEST(MatchHostPattern, GlobsWithoutCase) {
  EXPECT_TRUE(MatchHostPattern("*", ""));
  EXPECT_TRUE(MatchHostPattern("web-*.EXAMPLE.com", "Web-1.example.COM"));
  // The first `*` takes xx and the second yy. Without the closing c, as in the next check, nothing
  // is left for the pattern's last letter.
  EXPECT_TRUE(MatchHostPattern("a*b*c", "axxbyyc"));
  EXPECT_FALSE(MatchHostPattern("a*b*c", "axxbyy"));
  EXPECT_TRUE(MatchHostPattern("h?st", "host"));
  EXPECT_FALSE(MatchHostPattern("h?st", "hst"));
  // The pattern has to cover the whole name; a matching start is not enough.
  EXPECT_FALSE(MatchHostPattern("web", "web1"));
}

}  // namespace
}  // namespace corvane::model
