#include "core/model/ssh_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace corvane::model
