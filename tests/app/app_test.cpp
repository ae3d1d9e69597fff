#include "app/app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/raw_db.h"
#include "support/temp_home.h"

namespace corvane::app {
namespace {

using corvane::testing::RawDb;
using corvane::testing::TempHome;

std::vector<std::string> hostNames(const App& app) {
  std::vector<std::string> out;
  for (const auto& h : app.Hosts) {
    out.push_back(h->Name);
  }
  return out;
}

// Opens storage directly to lay out a data directory before the App sees it.
std::unique_ptr<storage::Storage> openStore(const TempHome& home) {
  auto cipher = security::NewCipherService((home.DataDir() / "master.key").string()).value();
  return storage::Storage::Open((home.DataDir() / "corvane.db").string(), cipher).value();
}

model::Host saved(storage::Storage& store, const std::string& name, std::int64_t sortOrder,
                  std::string_view authType = model::auth_type::Password) {
  model::Host h;
  h.Name = name;
  h.Address = name;
  h.AuthType = authType;
  h.SortOrder = sortOrder;
  EXPECT_TRUE(store.SaveHost(h));
  return h;
}

TEST(App, FirstStartCreatesDataDirectoryKeyAndDefaultRecords) {
  TempHome home;
  auto app = App::New();
  ASSERT_TRUE(app) << app.error().Message();

  struct stat st {};
  ASSERT_EQ(::stat(home.DataDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u & ~::umask(022));
  ASSERT_EQ(::stat((home.DataDir() / "master.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ((*app)->Groups.size(), 1u);
  EXPECT_EQ((*app)->Groups[0]->Name, "默认");
  EXPECT_EQ((*app)->Groups[0]->SortOrder, 1);
  ASSERT_EQ((*app)->Hosts.size(), 1u);
  const model::Host& local = *(*app)->Hosts[0];
  EXPECT_EQ(local.Name, "本机终端");
  EXPECT_EQ(local.Address, "localhost");
  EXPECT_EQ(local.Port, 0);
  EXPECT_EQ(local.Username, "local");
  EXPECT_EQ(local.AuthType, "local");
  EXPECT_EQ(local.ColorTag, "#059669");
  EXPECT_EQ(local.GroupID, (*app)->Groups[0]->ID);
  EXPECT_EQ((*app)->DataDir, home.DataDir().string());
  ASSERT_TRUE((*app)->Close());

  auto second = App::New();
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)->Groups.size(), 1u);
  EXPECT_EQ((*second)->Hosts.size(), 1u);
}

TEST(App, MissingLocalHostIsAddedToFirstGroupOrWithoutOne) {
  struct Case {
    bool withGroups;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    TempHome home;
    std::string firstGroup;
    {
      auto store = openStore(home);
      if (c.withGroups) {
        store->CreateGroup("second", "", 2);
        firstGroup = store->CreateGroup("first", "", 0)->ID;
      } else {
        saved(*store, "web", 0);
      }
    }
    auto app = App::New();
    ASSERT_TRUE(app);
    ASSERT_FALSE((*app)->Hosts.empty());
    EXPECT_TRUE(model::IsLocal(*(*app)->Hosts[0]));
    EXPECT_EQ((*app)->Hosts[0]->GroupID, firstGroup);
    EXPECT_EQ((*app)->Hosts.size(), c.withGroups ? 1u : 2u);
  }
}

TEST(App, LocalHostsComeFirstAndOtherwiseStorageOrderHolds) {
  TempHome home;
  {
    auto store = openStore(home);
    saved(*store, "X", 0);
    saved(*store, "L", 5, model::auth_type::Local);
    saved(*store, "Y", 1);
    saved(*store, "L2", 7, model::auth_type::Local);
    saved(*store, "Capital", 3, "Local");
  }
  auto app = App::New();
  ASSERT_TRUE(app);
  EXPECT_EQ(hostNames(**app), (std::vector<std::string>{"L", "L2", "X", "Y", "Capital"}));
}

TEST(App, ReorderHostsStoresAndReloads) {
  TempHome home;
  auto app = App::New().value();
  model::Host a = saved(*app->Store, "A", 1), b = saved(*app->Store, "B", 2);
  ASSERT_TRUE(app->ReloadData());
  auto before = app->Hosts;

  ASSERT_TRUE(app->ReorderHosts({b.ID, a.ID}));
  EXPECT_EQ(hostNames(*app), (std::vector<std::string>{"本机终端", "B", "A"}));
  EXPECT_EQ(before[1]->Name, "A") << "records handed out earlier stay as they were";

  ASSERT_TRUE(app->ReorderHosts({}));
  EXPECT_EQ(hostNames(*app), (std::vector<std::string>{"本机终端", "B", "A"}));
}

TEST(App, FailedHostListingKeepsOldHostsButNewGroups) {
  TempHome home;
  auto app = App::New().value();
  RawDb raw(home.DataDir() / "corvane.db");
  raw.Exec(
      "INSERT INTO groups VALUES ('g2', 'new', '', 5, '2026-01-01 00:00:00 +0000 UTC', "
      "'2026-01-01 00:00:00 +0000 UTC')");
  raw.Exec(
      "INSERT INTO hosts (id, group_id, name, address, auth_type, created_at, updated_at) "
      "VALUES ('bad', NULL, 'bad', 'a', 'password', '2026-01-01 00:00:00 +0000 UTC', "
      "'2026-01-01 00:00:00 +0000 UTC')");

  ASSERT_FALSE(app->ReloadData());
  EXPECT_EQ(app->Groups.size(), 2u);
  EXPECT_EQ(hostNames(*app), std::vector<std::string>{"本机终端"});
}

TEST(App, StartFailuresCarryTheWholeChain) {
  TempHome home;
  testing::WriteBytes(home.Path() / ".corvane", "a file in the way");
  auto blocked = App::New();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().Message(),
            "failed to create data dir: mkdir " + home.DataDir().string() + ": Not a directory");

  std::filesystem::remove(home.Path() / ".corvane");
  std::filesystem::create_directory(home.DataDir());
  testing::WriteBytes(home.DataDir() / "corvane.db", std::string(4096, 'z'));
  auto notDb = App::New();
  ASSERT_FALSE(notDb);
  EXPECT_EQ(notDb.error().Message(),
            "failed to open storage: failed to set pragma: file is not a database");
  ASSERT_NE(notDb.error().Cause(), nullptr);
  EXPECT_EQ(notDb.error().Cause()->Message(), "failed to set pragma: file is not a database");
}

}  // namespace
}  // namespace corvane::app
