#include "core/model/ssh_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::model {
namespace {

struct Parsed {
  std::string address;
  std::int64_t port;
  std::string user;
  std::string password;

  bool operator==(const Parsed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Parsed& p) {
  return out << p.user << ":" << p.password << "@" << p.address << " port " << p.port;
}

TEST(ParseSSHCommand, ReadsTheFieldsOfALineOrRefusesIt) {
  struct Case {
    std::string_view line;
    std::optional<Parsed> want;
  };
  const Case cases[] = {
      {"ssh root@10.0.0.5", Parsed{"10.0.0.5", 22, "root", ""}},
      {"ssh -p 2222 -l admin 10.0.0.5", Parsed{"10.0.0.5", 2222, "admin", ""}},
      {"ssh -p2222 10.0.0.5:2200", Parsed{"10.0.0.5", 2200, "root", ""}},
      {"ssh [fe80::1]:2222", Parsed{"fe80::1", 2222, "root", ""}},
      {"ssh [fe80::1]", Parsed{"fe80::1", 22, "root", ""}},
      // Without brackets a decimal last group is the port.
      {"ssh fe80::1", Parsed{"fe80:", 1, "root", ""}},
      {"ssh admin:s3cr:et@db.internal", Parsed{"db.internal", 22, "admin", "s3cr:et"}},
      {"ssh -l bob alice@host", Parsed{"host", 22, "alice", ""}},
      {"ssh -l bob @host", Parsed{"host", 22, "root", ""}},
      // Only -p and -l take a value; another option's value is the first ordinary word.
      {"ssh -i id_rsa 10.0.0.5", Parsed{"id_rsa", 22, "root", ""}},
      {"ssh -p 0 host", Parsed{"host", 22, "root", ""}},
      {"ssh -p 70000 host", Parsed{"host", 22, "root", ""}},
      {"ssh -p abc host", Parsed{"host", 22, "root", ""}},
      {"ssh -pabc host:0", Parsed{"host:0", 22, "root", ""}},
      {"  ssh\t 'web-1'   uptime -a ", Parsed{"web-1", 22, "root", ""}},
      {"ssh \"[::1]\":2022", Parsed{"::1", 2022, "root", ""}},
      {"ssh host -p", Parsed{"host", 22, "root", ""}},
      {"ssh", Parsed{"", 22, "root", ""}},
      {"ssh -i", std::nullopt},
      {"ssh -l admin", std::nullopt},
      {"ssh user@", std::nullopt},
      {"ssh '[]':22", std::nullopt},
      {"ls", std::nullopt},
      {"sshd 10.0.0.5", std::nullopt},
      {"SSH 10.0.0.5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Host> host = ParseSSHCommand(c.line);
    ASSERT_EQ(host.has_value(), c.want.has_value());
    if (host) {
      EXPECT_EQ((Parsed{host->Address, host->Port, host->Username, host->Password}), *c.want);
    }
  }
}

TEST(ParseSSHCommand, GivesATemporaryHostNamedAfterItsAddress) {
  const Host host = ParseSSHCommand("ssh ops:pw@10.1.2.3").value();
  EXPECT_EQ(host.Name, "临时: 10.1.2.3");
  EXPECT_TRUE(host.ID.empty());
  EXPECT_EQ(host.AuthType, model::auth_type::Password);
  EXPECT_TRUE(host.IsEphemeral);
  EXPECT_TRUE(host.KeyPath.empty());
  EXPECT_TRUE(host.GroupID.empty());

  const Host bare = ParseSSHCommand("ssh").value();
  EXPECT_EQ(bare.Name, "临时连接");
  EXPECT_TRUE(bare.IsEphemeral);
}

std::vector<std::string> described(const std::vector<Forward>& forwards) {
  std::vector<std::string> out;
  for (const Forward& forward : forwards) {
    out.push_back(DescribeForward(forward));
  }
  return out;
}

TEST(ParseSSHCommand, TakesForwardsWithTheirValuesAndLeavesOutThoseThatDoNotRead) {
  struct Case {
    std::string_view line;
    std::string_view address;  // empty: the line is refused
    std::vector<std::string> forwards;
  };
  const Case cases[] = {
      {"ssh -L 8080:localhost:80 db", "db", {"-L 8080:localhost:80"}},
      {"ssh -L8080:localhost:80 -R 9000:localhost:3000 -D1080 ops@db",
       "db",
       {"-L 8080:localhost:80", "-R 9000:localhost:3000", "-D 1080"}},
      // Options without a value may share the word, as ssh reads them.
      {"ssh -NL 5432:db:5432 bastion", "bastion", {"-L 5432:db:5432"}},
      {"ssh -fN -D [::1]:1080 bastion", "bastion", {"-D [::1]:1080"}},
      {"ssh -qTR2222:localhost:22 bastion", "bastion", {"-R 2222:localhost:22"}},
      {"ssh bastion -L 8080:db:80", "bastion", {"-L 8080:db:80"}},
      {"ssh -L 8080:db -D 1080 bastion", "bastion", {"-D 1080"}},
      {"ssh -L bastion 10.0.0.5", "10.0.0.5", {}},
      {"ssh bastion -D", "bastion", {}},
      // -i takes a value: "L" is its key file and the next word the host.
      {"ssh -iL 8080:db:80 bastion", "8080:db", {}},
      // The value is the option's, never the host.
      {"ssh -L 8080:db:80", "", {}},
      {"ssh -D 1080", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Host> host = ParseSSHCommand(c.line);
    ASSERT_EQ(host.has_value(), !c.address.empty());
    if (host) {
      EXPECT_EQ(host->Address, c.address);
      EXPECT_EQ(described(host->Forwards), c.forwards);
    }
  }
}

TEST(ReadSSHCommandForwards, GivesTheForwardsOrTheFirstThatDoesNotRead) {
  EXPECT_EQ(described(ReadSSHCommandForwards("ssh -L 8080:db:80 -D 1080 bastion").value()),
            (std::vector<std::string>{"-L 8080:db:80", "-D 1080"}));
  const auto refused = ReadSSHCommandForwards("ssh -D 1080 -L 8080:db -R 0 bastion");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "端口转发格式不正确：8080:db");
  EXPECT_TRUE(ReadSSHCommandForwards("root@bastion -L 8080:db").value().empty())
      << "not an ssh command: nothing to read";
}

TEST(ReadSSHCommandJumps, ReadsTheChainOfDashJOrWhyItDoesNotRead) {
  struct Case {
    std::string_view line;
    std::string_view address;  // what the line connects to in the end
    bool named;
    std::vector<SshJumpHop> hops;
    std::string_view error{};  // empty: the chain reads
  };
  const Case cases[] = {
      {"ssh -J bastion db", "db", true, {{"", "bastion", 0}}},
      {"ssh -J ops@bastion:2222,admin@[fe80::1]:22 root@db",
       "db",
       true,
       {{"ops", "bastion", 2222}, {"admin", "fe80::1", 22}}},
      {"ssh -Jops@bastion db", "db", true, {{"ops", "bastion", 0}}},
      {"ssh -NJ bastion -L 8080:web:80 db", "db", true, {{"", "bastion", 0}}},
      {"ssh db -J ssh://ops@bastion:2200", "db", true, {{"ops", "bastion", 2200}}},
      {"ssh -J none db", "db", true, {}},
      {"ssh -J a -J b db", "db", true, {{"", "a", 0}}},
      {"ssh db", "db", false, {}},
      {"ssh db -J", "db", false, {}},
      {"ssh -J bastion,,hop db", "db", false, {}, "跳板机格式不正确：bastion,,hop"},
      {"ssh -J ops@:22 db", "db", false, {}, "跳板机格式不正确：ops@:22"},
      {"ssh -J bastion:0 db", "db", false, {}, "跳板机格式不正确：bastion:0"},
      {"ssh -J @bastion db", "db", false, {}, "跳板机格式不正确：@bastion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseSSHCommand(c.line).value().Address, c.address)
        << "the chain is never the target";
    const auto jumps = ReadSSHCommandJumps(c.line);
    if (!c.error.empty()) {
      ASSERT_FALSE(jumps);
      EXPECT_EQ(jumps.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(jumps) << jumps.error().Message();
    EXPECT_EQ(jumps->named, c.named);
    EXPECT_EQ(jumps->hops, c.hops);
  }
  EXPECT_FALSE(ReadSSHCommandJumps("root@db -J x,,y").value().named) << "not an ssh command";
  EXPECT_FALSE(ParseSSHCommand("ssh -J bastion").has_value()) << "a chain without a target";
}

}  // namespace
}  // namespace corvane::model
