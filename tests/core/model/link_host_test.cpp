#include "core/model/link_host.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::model {
namespace {

std::shared_ptr<Host> savedHost(std::string name, std::string address, std::int64_t port,
                                std::string user, std::string_view authType) {
  auto host = std::make_shared<Host>();
  host->Name = std::move(name);
  host->Address = std::move(address);
  host->Port = port;
  host->Username = std::move(user);
  host->AuthType = std::string(authType);
  return host;
}

TEST(FindNamedHost, TakesTheFirstHostWithTheAddressPortAndAGivenUser) {
  const std::vector<std::shared_ptr<Host>> hosts = {
      savedHost("本机终端", "web.example", 0, "local", auth_type::Local),
      savedHost("web-admin", "Web.Example", 0, "admin", auth_type::Password),
      savedHost("web-deploy", "web.example", 22, "deploy", auth_type::KeyFile),
      savedHost("web-alt", "web.example", 2222, "deploy", auth_type::Password),
  };
  struct Case {
    ConnectTarget target;
    std::string named;  // empty: none
  };
  const Case cases[] = {
      {{"", "web.example", 0, ""}, "web-admin"},
      {{"deploy", "WEB.EXAMPLE", 22, "/srv"}, "web-deploy"},
      {{"deploy", "web.example", 2222, ""}, "web-alt"},
      {{"root", "web.example", 0, ""}, ""},
      {{"", "web.example", 2200, ""}, ""},
      {{"", "web2.example", 0, ""}, ""},
  };
  for (const Case& c : cases) {
    const auto found = FindNamedHost(hosts, c.target);
    EXPECT_EQ(found ? found->Name : "", c.named)
        << c.target.Username << "@" << c.target.Address << ":" << c.target.Port;
  }
}

}  // namespace
}  // namespace corvane::model
