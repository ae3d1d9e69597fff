#include "core/storage/storage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/raw_db.h"
#include "support/temp_home.h"

namespace corvane::storage {
namespace {

using corvane::testing::RawDb;
using corvane::testing::ReadBytes;
using corvane::testing::TempDir;

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override { openStore(); }

  void openStore() {
    cipher = security::NewCipherService((dir.Path() / "master.key").string()).value();
    auto opened = Storage::Open(dbPath.string(), cipher);
    ASSERT_TRUE(opened) << opened.error().Message();
    store = std::move(*opened);
  }

  model::Host host(const std::string& name, std::int64_t sortOrder = 0) {
    model::Host h;
    h.Name = name;
    h.Address = name + ".example";
    h.Port = 22;
    h.Username = "root";
    h.AuthType = model::auth_type::Password;
    h.SortOrder = sortOrder;
    EXPECT_TRUE(store->SaveHost(h));
    return h;
  }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto hosts = store->ListHosts();
    EXPECT_TRUE(hosts);
    for (const auto& h : hosts.value_or(std::vector<model::Host>{})) {
      out.push_back(h.Name);
    }
    return out;
  }

  TempDir dir;
  std::filesystem::path dbPath = dir.Path() / "data" / "corvane.db";
  std::shared_ptr<const security::CipherService> cipher;
  std::unique_ptr<Storage> store;
};

TEST_F(StorageTest, EarlierLayoutIsUpgradedInPlaceAndReopeningChangesNothing) {
  store->Close();
  std::filesystem::remove(dbPath);
  {
    RawDb raw(dbPath);
    raw.Exec(
        "CREATE TABLE hosts (id TEXT PRIMARY KEY, group_id TEXT, name TEXT NOT NULL, "
        "address TEXT NOT NULL, port INTEGER NOT NULL DEFAULT 22, username TEXT NOT NULL "
        "DEFAULT 'root', auth_type TEXT NOT NULL, password_enc TEXT, key_path TEXT, "
        "key_content_enc TEXT, passphrase_enc TEXT, jump_host_id TEXT, color_tag TEXT, "
        "description TEXT, created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL);"
        "INSERT INTO hosts VALUES ('old', '', 'legacy', '10.0.0.9', 2200, 'admin', 'password', "
        "'', '', '', '', '', '#0366D6', 'notes', '2024-05-01 10:00:00 +0000 UTC', "
        "'2024-05-01 10:00:00.5 +0000 UTC m=+3.1');");
  }
  openStore();
  auto hosts = store->ListHosts();
  ASSERT_TRUE(hosts) << hosts.error().Message();
  ASSERT_EQ(hosts->size(), 1u);
  EXPECT_EQ((*hosts)[0].Name, "legacy");
  EXPECT_EQ((*hosts)[0].Port, 2200);
  EXPECT_EQ((*hosts)[0].ShellType, "");
  EXPECT_EQ((*hosts)[0].SortOrder, 0);

  const std::string columns = "SELECT group_concat(name, ',') FROM pragma_table_info('hosts')";
  std::vector<std::string> layout = RawDb(dbPath).Rows(columns);
  EXPECT_EQ(layout[0].find("description"), std::string::npos) << layout[0];
  EXPECT_NE(layout[0].find("shell_type"), std::string::npos);

  store->Close();
  openStore();
  EXPECT_EQ(RawDb(dbPath).Rows(columns), layout);
  EXPECT_EQ(store->ListHosts()->size(), 1u);
}

TEST_F(StorageTest, HostsFromBeforeForwardsKeepTheirDetailsAndTakeForwardsAfterwards) {
  store->Close();
  std::filesystem::remove(dbPath);
  {
    RawDb raw(dbPath);
    raw.Exec(
        "CREATE TABLE hosts (id TEXT PRIMARY KEY, group_id TEXT, name TEXT NOT NULL, "
        "address TEXT NOT NULL, port INTEGER NOT NULL DEFAULT 22, username TEXT NOT NULL "
        "DEFAULT 'root', auth_type TEXT NOT NULL, password_enc TEXT, key_path TEXT, "
        "key_content_enc TEXT, passphrase_enc TEXT, jump_host_id TEXT, color_tag TEXT, "
        "shell_type TEXT DEFAULT '', sort_order INTEGER DEFAULT 0, created_at DATETIME NOT NULL, "
        "updated_at DATETIME NOT NULL);"
        "INSERT INTO hosts VALUES ('old', '', 'legacy', '10.0.0.9', 2200, 'admin', 'key_file', "
        "'', '~/.ssh/id_rsa', '', '', 'jump', '#0366D6', '', 3, "
        "'2024-05-01 10:00:00 +0000 UTC', '2024-05-01 10:00:00 +0000 UTC');");
  }
  openStore();
  auto hosts = store->ListHosts();
  ASSERT_TRUE(hosts) << hosts.error().Message();
  ASSERT_EQ(hosts->size(), 1u);
  model::Host legacy = (*hosts)[0];
  EXPECT_EQ(legacy.Name, "legacy");
  EXPECT_EQ(legacy.Port, 2200);
  EXPECT_EQ(legacy.KeyPath, "~/.ssh/id_rsa");
  EXPECT_EQ(legacy.JumpHostID, "jump");
  EXPECT_EQ(legacy.SortOrder, 3);
  EXPECT_TRUE(legacy.Forwards.empty());

  legacy.Forwards = {model::ParseForward(model::ForwardKind::Dynamic, "1080").value()};
  ASSERT_TRUE(store->SaveHost(legacy));
  store->Close();
  openStore();
  EXPECT_EQ(store->ListHosts().value()[0].Forwards, legacy.Forwards);
}

TEST_F(StorageTest, ForwardsAreStoredOnePerLineAndListedBackInOrder) {
  using enum model::ForwardKind;
  model::Host h = host("tunnels");
  h.Forwards = {
      model::ParseForward(Local, "[::1]:8080:db.internal:5432").value(),
      model::ParseForward(Remote, "*:9000:localhost:3000").value(),
      model::ParseForward(Dynamic, "1080").value(),
  };
  ASSERT_TRUE(store->SaveHost(h));
  model::Host other = host("plain");

  EXPECT_EQ(store->ListHosts().value()[0].Forwards, h.Forwards);
  EXPECT_TRUE(store->ListHosts().value()[1].Forwards.empty());
  RawDb raw(dbPath);
  EXPECT_EQ(raw.Rows("SELECT forwards FROM hosts WHERE id = '" + h.ID + "'"),
            std::vector<std::string>{
                "-L [::1]:8080:db.internal:5432\n-R *:9000:localhost:3000\n-D 1080\n"});

  // A line edited by hand that does not read is left out; a NULL reads as none.
  raw.Exec("UPDATE hosts SET forwards = '-L 8080:db\n-D 1080' WHERE id = '" + h.ID + "'");
  raw.Exec("UPDATE hosts SET forwards = NULL WHERE id = '" + other.ID + "'");
  auto listed = store->ListHosts();
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_EQ((*listed)[0].Forwards, std::vector<model::Forward>{h.Forwards[2]});
  EXPECT_TRUE((*listed)[1].Forwards.empty());

  h.Forwards.clear();
  ASSERT_TRUE(store->SaveHost(h));
  EXPECT_TRUE(store->ListHosts().value()[0].Forwards.empty());
  EXPECT_EQ(raw.Rows("SELECT forwards FROM hosts WHERE id = '" + h.ID + "'"),
            std::vector<std::string>{""});
}

TEST_F(StorageTest, ALogFolderIsStoredAsTypedAndHostsFromBeforeItHaveNone) {
  store->Close();
  std::filesystem::remove(dbPath);
  {
    RawDb raw(dbPath);
    raw.Exec(
        "CREATE TABLE hosts (id TEXT PRIMARY KEY, group_id TEXT, name TEXT NOT NULL, "
        "address TEXT NOT NULL, port INTEGER NOT NULL DEFAULT 22, username TEXT NOT NULL "
        "DEFAULT 'root', auth_type TEXT NOT NULL, password_enc TEXT, key_path TEXT, "
        "key_content_enc TEXT, passphrase_enc TEXT, jump_host_id TEXT, color_tag TEXT, "
        "shell_type TEXT DEFAULT '', sort_order INTEGER DEFAULT 0, created_at DATETIME NOT NULL, "
        "updated_at DATETIME NOT NULL, forwards TEXT DEFAULT '');"
        "INSERT INTO hosts VALUES ('old', '', 'legacy', '10.0.0.9', 2200, 'admin', 'password', "
        "'', '', '', '', '', '#0366D6', '', 3, '2024-05-01 10:00:00 +0000 UTC', "
        "'2024-05-01 10:00:00 +0000 UTC', '-D 1080\n');");
  }
  openStore();
  auto hosts = store->ListHosts();
  ASSERT_TRUE(hosts) << hosts.error().Message();
  ASSERT_EQ(hosts->size(), 1u);
  model::Host legacy = (*hosts)[0];
  EXPECT_EQ(legacy.Name, "legacy");
  EXPECT_EQ(legacy.SortOrder, 3);
  EXPECT_EQ(legacy.Forwards.size(), 1u);
  EXPECT_EQ(legacy.LogDir, "");
  EXPECT_FALSE(legacy.ForwardAgent);

  legacy.LogDir = "~/会话 日志";
  legacy.ForwardAgent = true;
  ASSERT_TRUE(store->SaveHost(legacy));
  host("plain");
  store->Close();
  openStore();
  auto logDirs = [&] {
    std::vector<std::string> out;
    const std::vector<model::Host> hosts = store->ListHosts().value();
    for (const model::Host& h : hosts) {
      out.push_back(h.Name + ":" + h.LogDir + (h.ForwardAgent ? " +agent" : ""));
    }
    return out;
  };
  EXPECT_EQ(logDirs(), (std::vector<std::string>{"plain:", "legacy:~/会话 日志 +agent"}))
      << "kept as typed, not expanded";
  RawDb raw(dbPath);
  EXPECT_EQ(raw.Rows("SELECT log_dir FROM hosts ORDER BY sort_order"),
            (std::vector<std::string>{"", "~/会话 日志"}));

  raw.Exec("UPDATE hosts SET log_dir = NULL, forward_agent = NULL WHERE id = 'old'");
  EXPECT_EQ(logDirs(), (std::vector<std::string>{"plain:", "legacy:"})) << "a NULL reads as none";
}

TEST_F(StorageTest, SaveHostAssignsIdOnceAndKeepsFirstCreationTime) {
  model::Host h = host("web");
  EXPECT_EQ(h.ID.size(), 36u);
  EXPECT_EQ(h.CreatedAt, h.UpdatedAt);
  const auto firstCreated = h.CreatedAt;
  const std::string id = h.ID;

  model::Host edited = h;
  edited.CreatedAt = {};  // a record rebuilt by a form has no creation time
  edited.Name = "web-2";
  ASSERT_TRUE(store->SaveHost(edited));
  EXPECT_EQ(edited.ID, id);

  auto hosts = store->ListHosts().value();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].Name, "web-2");
  EXPECT_EQ(hosts[0].CreatedAt, firstCreated);
  EXPECT_GT(hosts[0].UpdatedAt, firstCreated);
  EXPECT_FALSE(hosts[0].IsEphemeral);
}

TEST_F(StorageTest, SecretsAreStoredEncryptedAndEmptyOnesStayEmpty) {
  model::Host h;
  h.Name = "k";
  h.Address = "k";
  h.AuthType = model::auth_type::KeyContent;
  h.Password = "pw";
  h.KeyContent = "-----BEGIN OPENSSH PRIVATE KEY-----";
  h.Passphrase = "phrase";
  h.IsEphemeral = true;
  ASSERT_TRUE(store->SaveHost(h));
  model::Host plain = host("plain");

  RawDb raw(dbPath);
  auto rows = raw.Rows(
      "SELECT password_enc, key_content_enc, passphrase_enc FROM hosts "
      "WHERE id = '" +
      plain.ID + "'");
  EXPECT_EQ(rows, std::vector<std::string>{"||"});

  auto stored = raw.Rows("SELECT password_enc FROM hosts WHERE id = '" + h.ID + "'");
  EXPECT_EQ(cipher->Decrypt(stored[0]).value(), "pw");

  auto loaded = store->ListHosts().value();
  auto it = std::ranges::find(loaded, h.ID, &model::Host::ID);
  ASSERT_NE(it, loaded.end());
  EXPECT_EQ(it->Password, "pw");
  EXPECT_EQ(it->KeyContent, "-----BEGIN OPENSSH PRIVATE KEY-----");
  EXPECT_EQ(it->Passphrase, "phrase");
  EXPECT_FALSE(it->IsEphemeral);
}

TEST_F(StorageTest, CanaryPasswordNeverReachesTheFilesInTheClear) {
  const std::string canary = "CANARY-7f3e9b2c-Passw0rd";
  model::Host h = host("canary");
  h.Password = canary;
  h.Passphrase = canary;
  h.KeyContent = canary;
  ASSERT_TRUE(store->SaveHost(h));
  ASSERT_TRUE(store->SaveHost(h));  // rewrites leave no clear copy in freed pages either

  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto file = dbPath.string() + suffix;
    if (std::filesystem::exists(file)) {
      EXPECT_EQ(ReadBytes(file).find(canary), std::string::npos) << file;
    }
  }
  EXPECT_EQ(store->ListHosts().value()[0].Password, canary);
}

TEST_F(StorageTest, ReplacedMasterKeyListsHostsWithEmptySecrets) {
  model::Host h = host("locked");
  h.Password = "old secret";
  ASSERT_TRUE(store->SaveHost(h));
  store->Close();
  testing::WriteBytes(dir.Path() / "master.key", "short");  // the next start replaces the key
  openStore();

  auto hosts = store->ListHosts();
  ASSERT_TRUE(hosts);
  ASSERT_EQ(hosts->size(), 1u);
  EXPECT_EQ((*hosts)[0].Name, "locked");
  EXPECT_EQ((*hosts)[0].Password, "");
}

TEST_F(StorageTest, DamagedSecretIsSilentlyEmptyAndNullTextIsAReadError) {
  model::Host h = host("damaged");
  RawDb raw(dbPath);
  raw.Exec("UPDATE hosts SET password_enc = 'AAAA!!' WHERE id = '" + h.ID + "'");
  EXPECT_EQ(store->ListHosts().value()[0].Password, "");

  raw.Exec("UPDATE hosts SET key_path = NULL WHERE id = '" + h.ID + "'");
  auto hosts = store->ListHosts();
  ASSERT_FALSE(hosts);
  EXPECT_NE(hosts.error().Message().find("key_path"), std::string::npos);
}

TEST_F(StorageTest, HostsComeInSortOrderThenCreationOrder) {
  host("c", 2);
  host("a1", 1);
  host("a2", 1);
  host("zero", 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"zero", "a1", "a2", "c"}));
}

TEST_F(StorageTest, UpdateHostsOrderStoresPositionsAndIgnoresUnknownIds) {
  model::Host a = host("A", 9), b = host("B", 8), c = host("C", 7);
  ASSERT_TRUE(store->UpdateHostsOrder({a.ID, "no-such-id", b.ID, c.ID}));
  auto rows = RawDb(dbPath).Rows("SELECT name, sort_order FROM hosts ORDER BY name");
  EXPECT_EQ(rows, (std::vector<std::string>{"A|0", "B|2", "C|3"}));
}

TEST_F(StorageTest, UpdateHostsOrderRollsBackEverythingWhenOneUpdateFails) {
  model::Host a = host("A", 5), b = host("B", 6), c = host("C", 7);
  RawDb(dbPath).Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF sort_order ON hosts WHEN old.name = "
      "'C' BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");

  auto ok = store->UpdateHostsOrder({a.ID, b.ID, c.ID});
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().Message(), "failed to update host " + c.ID + " sort order: refused by test");
  auto rows = RawDb(dbPath).Rows("SELECT name, sort_order FROM hosts ORDER BY name");
  EXPECT_EQ(rows, (std::vector<std::string>{"A|5", "B|6", "C|7"}));

  // The connection is usable again: no transaction was left open.
  RawDb(dbPath).Exec("DROP TRIGGER refuse");
  EXPECT_TRUE(store->UpdateHostsOrder({c.ID, b.ID, a.ID}));
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(StorageTest, LocalTerminalHostCannotBeDeleted) {
  model::Host local = host("本机终端");
  local.AuthType = model::auth_type::Local;
  ASSERT_TRUE(store->SaveHost(local));
  model::Host capital = host("Capital");
  capital.AuthType = "Local";
  ASSERT_TRUE(store->SaveHost(capital));

  auto refused = store->DeleteHost(local.ID);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "本地终端受系统保护，不可删除");
  EXPECT_TRUE(store->DeleteHost(capital.ID));
  EXPECT_TRUE(store->DeleteHost("never-existed"));
  EXPECT_EQ(names(), std::vector<std::string>{"本机终端"});
}

TEST_F(StorageTest, SettingsFallBackToDefaultUntilSet) {
  EXPECT_EQ(store->GetSetting("theme_style", "dark"), "dark");
  ASSERT_TRUE(store->SetSetting("theme_style", "light"));
  ASSERT_TRUE(store->SetSetting("theme_style", "ocean"));
  EXPECT_EQ(store->GetSetting("theme_style", "dark"), "ocean");
  EXPECT_EQ(RawDb(dbPath).Rows("SELECT count(*) FROM settings"), std::vector<std::string>{"1"});
}

TEST_F(StorageTest, ValuesThatLookLikeSqlAreStoredVerbatim) {
  model::Host h = host("x'); DROP TABLE hosts; --");
  ASSERT_TRUE(store->SetSetting("k'--", "v\"; DELETE FROM settings;"));
  EXPECT_EQ(names(), std::vector<std::string>{"x'); DROP TABLE hosts; --"});
  EXPECT_EQ(store->GetSetting("k'--", ""), "v\"; DELETE FROM settings;");
}

TEST_F(StorageTest, GroupsListInSortOrderThenName) {
  ASSERT_TRUE(store->CreateGroup("b", "", 1));
  ASSERT_TRUE(store->CreateGroup("a", "", 1));
  auto zero = store->CreateGroup("z", "", 0);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->ID.size(), 36u);
  auto groups = store->ListGroups().value();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].Name, "z");
  EXPECT_EQ(groups[1].Name, "a");
  EXPECT_EQ(groups[2].Name, "b");
  EXPECT_EQ(groups[0].CreatedAt, zero->CreatedAt);
}

TEST(StorageOpen, InMemoryDatabaseWorksAndNotADatabaseIsLeftUntouched) {
  auto cipher = security::NewCipherService("").value();
  auto memory = Storage::Open(":memory:", cipher);
  ASSERT_TRUE(memory);
  EXPECT_TRUE((*memory)->SetSetting("k", "v"));

  TempDir dir;
  auto file = dir.Path() / "corvane.db";
  const std::string junk = "this is a text file, not a database\n" + std::string(5000, 'x');
  testing::WriteBytes(file, junk);
  auto opened = Storage::Open(file.string(), cipher);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Message(), "failed to set pragma: file is not a database");
  EXPECT_EQ(ReadBytes(file), junk);
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
}

}  // namespace
}  // namespace corvane::storage
