#include "core/model/json.h"

#include <gtest/gtest.h>

namespace corvane::model {
namespace {

TEST(RecordJSON, GroupLeavesOutEmptyParent) {
  Group g;
  g.ID = "g1";
  g.Name = "默认";
  g.SortOrder = 1;
  nlohmann::json j = g;
  EXPECT_FALSE(j.contains("parent_id"));
  EXPECT_EQ(j["name"], "默认");
  EXPECT_EQ(j["sort_order"], 1);

  g.ParentID = "p";
  EXPECT_EQ(nlohmann::json(g)["parent_id"], "p");
}

TEST(RecordJSON, HostNeverCarriesSecretsAndLeavesOutEmptyOptionalKeys) {
  Host h;
  h.ID = "h1";
  h.Name = "web";
  h.Address = "10.0.0.1";
  h.Port = 2222;
  h.AuthType = auth_type::KeyFile;
  h.KeyPath = "~/.ssh/id_ed25519";
  h.Password = "canary-password";
  h.KeyContent = "canary-key";
  h.Passphrase = "canary-phrase";

  nlohmann::json j = h;
  std::string text = j.dump();
  EXPECT_EQ(text.find("canary"), std::string::npos) << text;
  EXPECT_FALSE(j.contains("shell_type"));
  EXPECT_FALSE(j.contains("is_ephemeral"));
  EXPECT_FALSE(j.contains("log_dir"));
  EXPECT_FALSE(j.contains("forward_agent"));
  EXPECT_EQ(j["port"], 2222);
  EXPECT_EQ(j["auth_type"], "key_file");
  EXPECT_EQ(j["created_at"], "1970-01-01T00:00:00Z");

  h.ShellType = "busybox";
  h.IsEphemeral = true;
  h.LogDir = "~/logs";
  h.ForwardAgent = true;
  j = h;
  EXPECT_EQ(j["forward_agent"], true);
  EXPECT_EQ(j["shell_type"], "busybox");
  EXPECT_EQ(j["log_dir"], "~/logs");
  EXPECT_EQ(j["is_ephemeral"], true);
}

TEST(RecordJSON, OnlyExactLowerCaseLocalIsTheLocalTerminal) {
  Host h;
  h.AuthType = "local";
  EXPECT_TRUE(IsLocal(h));
  for (const char* other : {"Local", "LOCAL", " local", "", "password"}) {
    h.AuthType = other;
    EXPECT_FALSE(IsLocal(h)) << other;
  }
}

}  // namespace
}  // namespace corvane::model
