/*
 * Checks how a parsed ssh config and a list of chosen aliases become an ordered plan of hosts to
 * save. The cases feed text through `plan`, which parses it from memory and plans it against the
 * saved hosts with a fixed context. A step names its jump host by position in the plan, with -1
 * for none, so a jump host must come before the host that uses it.
 */
#include "core/model/ssh_config_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::model {
namespace {

const SshImportContext kContext{
    .home = "/home/u", .localUser = "me", .groupID = "g1", .nextSortOrder = 5};

std::vector<SshImportStep> plan(std::string_view text, const std::vector<std::string>& chosen,
                                const std::vector<Host>& saved = {}) {
  return PlanSshConfigImport(ParseSshConfig({}, text, "config"), chosen, saved, kContext);
}

TEST(PlanSshConfigImport, AChainPutsEachHopBeforeTheHostBehindIt) {
  const auto steps = plan(
      "Host target\n"
      "  HostName 10.0.0.9\n"
      "  IdentityFile ~/.ssh/id_target\n"
      "  ProxyJump edge,ops@inner.lan:2022\n"
      "Host edge\n"
      "  HostName edge.example.com\n"
      "  User admin\n"
      "Host *.lan\n"
      "  User lanuser\n"
      "  IdentityFile ~/.ssh/id_lan\n",
      {"target"});
  // Only target was chosen, yet both hops of its ProxyJump join the plan ahead of it.
  ASSERT_EQ(steps.size(), 3u);
  const Host& edge = steps[0].host;
  EXPECT_EQ(edge.Name, "edge");
  EXPECT_EQ(edge.Address, "edge.example.com");
  EXPECT_EQ(edge.Username, "admin");
  EXPECT_EQ(edge.Port, 22);
  EXPECT_EQ(edge.AuthType, auth_type::KeyFile);
  EXPECT_EQ(edge.KeyPath, "");
  EXPECT_EQ(steps[0].jumpVia, -1);

  const Host& inner = steps[1].host;
  EXPECT_EQ(inner.Name, "inner.lan");
  EXPECT_EQ(inner.Address, "inner.lan");
  EXPECT_EQ(inner.Username, "ops") << "the hop's own user wins over the pattern's";
  EXPECT_EQ(inner.Port, 2022);
  // No Host line names inner.lan itself; the key comes from `*.lan`, with `~` expanded to the
  // context's home.
  EXPECT_EQ(inner.KeyPath, "/home/u/.ssh/id_lan");
  EXPECT_EQ(steps[1].jumpVia, 0);

  const Host& target = steps[2].host;
  EXPECT_EQ(target.Name, "target");
  EXPECT_EQ(target.Username, "me") << "ssh logs in as the local user when none is named";
  EXPECT_EQ(target.KeyPath, "/home/u/.ssh/id_target");
  EXPECT_EQ(steps[2].jumpVia, 1);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(steps[i].host.ID.empty());
    EXPECT_EQ(steps[i].host.GroupID, "g1");
    // Numbering starts at nextSortOrder, so the three steps get 5, 6 and 7.
    EXPECT_EQ(steps[i].host.SortOrder, 5 + static_cast<int>(i));
  }
}

TEST(PlanSshConfigImport, ASavedHostOfTheSameNameAndAddressIsUpdatedKeepingItsLogin) {
  Host saved;
  saved.ID = "id-web";
  saved.Name = "web";
  saved.Address = "web.example.com";
  saved.Port = 22;
  saved.AuthType = std::string(auth_type::Password);
  saved.Password = "pw";
  saved.SortOrder = 1;
  // A decoy with the same name but another address, put first in the saved list, so a match by
  // name alone would pick id-other.
  Host elsewhere = saved;
  elsewhere.ID = "id-other";
  elsewhere.Address = "10.1.1.1";
  const auto steps = plan(
      "Host web\n  HostName web.example.com\n  Port 2200\n  ProxyJump shared\n"
      "Host api\n  ProxyJump shared\n",
      {"web", "api"}, {elsewhere, saved});
  ASSERT_EQ(steps.size(), 3u) << "the jump host both use is planned once";
  EXPECT_EQ(steps[0].host.Name, "shared");
  EXPECT_EQ(steps[1].host.ID, "id-web");
  // The config's port replaces the saved 22, while the login and the sort order stay.
  EXPECT_EQ(steps[1].host.Port, 2200);
  EXPECT_EQ(steps[1].host.AuthType, auth_type::Password);
  EXPECT_EQ(steps[1].host.Password, "pw");
  EXPECT_EQ(steps[1].host.SortOrder, 1);
  EXPECT_EQ(steps[1].jumpVia, 0);
  EXPECT_EQ(steps[2].host.Name, "api");
  EXPECT_EQ(steps[2].jumpVia, 0);
}

TEST(PlanSshConfigImport, AJumpLoopIsCutWhereItCloses) {
  // Planning a needs b first, and b's jump back to a closes the loop, so that link is dropped: b
  // becomes step 0 with no jump and a goes through it.
  const auto steps = plan("Host a\n  ProxyJump b\nHost b\n  ProxyJump a\n", {"a", "b"});
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].host.Name, "b");
  EXPECT_EQ(steps[0].jumpVia, -1);
  EXPECT_EQ(steps[1].host.Name, "a");
  EXPECT_EQ(steps[1].jumpVia, 0);
}

}  // namespace
}  // namespace corvane::model
