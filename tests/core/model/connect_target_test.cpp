#include "core/model/connect_target.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvane::model {
namespace {

struct Read {
  std::string user;
  std::string address;
  int port = 0;
  std::string path;

  bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << "user '" << r.user << "' address '" << r.address << "' port " << r.port << " path '"
             << r.path << "'";
}

TEST(ParseConnectTarget, ReadsLinksAndTargets) {
  struct Case {
    std::string_view text;
    Read want;
  };
  const Case cases[] = {
      {"ssh://root@10.0.0.5:2222", {"root", "10.0.0.5", 2222, ""}},
      {"ssh://host.example", {"", "host.example", 0, ""}},
      {"SSH://admin@host/", {"admin", "host", 0, ""}},
      {"ssh://host:", {"", "host", 0, ""}},
      // Percent escapes in the user: an e-mail address as a login, a Chinese name.
      {"ssh://a%40corp.example@host", {"a@corp.example", "host", 0, ""}},
      {"ssh://%E5%BC%A0%E4%B8%89@host", {"张三", "host", 0, ""}},
      {"ssh://[::1]:2200", {"", "::1", 2200, ""}},
      {"ssh://bob@[fe80::1%25eth0]", {"bob", "fe80::1%eth0", 0, ""}},
      {"sftp://deploy@web-1:22/var/www/my%20site", {"deploy", "web-1", 22, "/var/www/my site"}},
      {"sftp://host/", {"", "host", 0, "/"}},
      {"sftp://host", {"", "host", 0, ""}},
      {"root@10.0.0.5", {"root", "10.0.0.5", 0, ""}},
      {"root@10.0.0.5:2222", {"root", "10.0.0.5", 2222, ""}},
      {"web_1.internal", {"", "web_1.internal", 0, ""}},
      {"alice@[2001:db8::7]:22", {"alice", "2001:db8::7", 22, ""}},
      {"2001:db8::7", {"", "2001:db8::7", 0, ""}},
      {"bob@fe80::1%eth0", {"bob", "fe80::1%eth0", 0, ""}},
      // Outside a link a percent sign is part of the name as typed.
      {"a%40b@host", {"a%40b", "host", 0, ""}},
      // The last "@" ends the user, as ssh reads it.
      {"a@b@host", {"a@b", "host", 0, ""}},
  };
  for (const Case& c : cases) {
    const ConnectTargetRead got = ParseConnectTarget(c.text);
    ASSERT_TRUE(got.target) << c.text << ": " << got.error;
    const ConnectTarget& t = *got.target;
    EXPECT_EQ((Read{t.Username, t.Address, t.Port, t.Path}), c.want) << c.text;
  }
}

TEST(ParseConnectTarget, RefusesWhatItCannotOpenSafelyAndSaysWhy) {
  struct Case {
    std::string_view text;
    std::string_view message;  // a part of the error
  };
  const Case cases[] = {
      {"", "缺少连接目标"},
      {"ssh://root:hunter2@host", "带有密码"},
      {"root:hunter2@host", "带有密码"},
      {"ssh://root:@host", "带有密码"},
      {"ssh://root;fingerprint=ssh-ed25519-abc@host", "连接参数"},
      {"telnet://host", "只能打开 ssh:// 和 sftp://"},
      {"https://host/", "只能打开 ssh:// 和 sftp://"},
      {"ssh://host/etc", "不能带路径"},
      {"ssh://host?x=1", "查询或片段"},
      {"sftp://host/a#b", "查询或片段"},
      {"ssh://", "缺少主机地址"},
      {"ssh://root@", "缺少主机地址"},
      {"ssh://@host", "用户名为空"},
      {"ssh://a%0Ab@host", "控制字符"},
      {std::string_view("::\0", 3), "控制字符"},
      {"host\n", "控制字符"},
      {"sftp://host/a%00b", "控制字符"},
      {"ssh://a%4@host", "百分号编码无效"},
      {"ssh://a%zz@host", "百分号编码无效"},
      {"ssh://host:0", "端口无效"},
      {"ssh://host:65536", "端口无效"},
      {"host:22x", "端口无效"},
      {"host:-1", "端口无效"},
      {"ssh://[::1", "缺少 \"]\""},
      {"ssh://[::g]", "IPv6 地址无效"},
      {"ssh://[::1]x", "主机地址无效"},
      {"ssh://[fe80::1%25]", "IPv6 地址无效"},
      {"1::2::3", "IPv6 地址无效"},
      {"-oProxyCommand=x", "主机地址无效"},
      {"host name", "主机地址无效"},
      {"ssh://h%41st", "主机地址无效"},
      {"user@host/path", "主机地址无效"},
  };
  for (const Case& c : cases) {
    const ConnectTargetRead got = ParseConnectTarget(c.text);
    ASSERT_FALSE(got.target) << c.text << " was read as " << got.target->Address;
    EXPECT_NE(got.error.find(c.message), std::string::npos) << c.text << ": " << got.error;
  }
}

}  // namespace
}  // namespace corvane::model
