#include <gtest/gtest.h>

#include "core/storage/storage.h"
#include "support/raw_db.h"
#include "support/temp_home.h"

namespace corvane::storage {
namespace {

using corvane::testing::RawDb;
using corvane::testing::TempDir;

class QuickCommandStore : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  void open() {
    auto cipher = security::NewCipherService((dir.Path() / "master.key").string()).value();
    auto opened = Storage::Open(dbPath.string(), cipher);
    ASSERT_TRUE(opened) << opened.error().Message();
    store = std::move(*opened);
  }

  model::QuickCommand save(const std::string& title, const std::string& command) {
    model::QuickCommand c;
    c.Title = title;
    c.Command = command;
    EXPECT_TRUE(store->SaveQuickCommand(c));
    return c;
  }

  std::vector<std::string> titles() {
    std::vector<std::string> out;
    const auto listed = store->ListQuickCommands().value();
    for (const auto& c : listed) {
      out.push_back(c.Title);
    }
    return out;
  }

  TempDir dir;
  std::filesystem::path dbPath = dir.Path() / "corvane.db";
  std::unique_ptr<Storage> store;
};

TEST_F(QuickCommandStore, NewCommandsGoLastAndAnEditKeepsItsPlace) {
  save("磁盘", "df -h");
  model::QuickCommand logs = save("日志", "tail -f /var/log/syslog");
  save("负载", "uptime");
  EXPECT_EQ(titles(), (std::vector<std::string>{"磁盘", "日志", "负载"}));

  logs.Title = "系统日志";
  logs.Group = "排查";
  logs.SendEnter = false;
  logs.CreatedAt = {};  // a command rebuilt by a form has no creation time
  ASSERT_TRUE(store->SaveQuickCommand(logs));
  store.reset();
  open();
  auto listed = store->ListQuickCommands().value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].ID, logs.ID);
  EXPECT_EQ(listed[1].Title, "系统日志");
  EXPECT_EQ(listed[1].Command, "tail -f /var/log/syslog");
  EXPECT_EQ(listed[1].Group, "排查");
  EXPECT_FALSE(listed[1].SendEnter);
  EXPECT_TRUE(listed[0].SendEnter);
  EXPECT_NE(listed[1].CreatedAt, util::TimePoint{});
}

TEST_F(QuickCommandStore, ReorderAndDeleteAreKept) {
  const std::string a = save("a", "echo a").ID;
  const std::string b = save("b", "echo b").ID;
  const std::string c = save("c", "echo c").ID;
  ASSERT_TRUE(store->UpdateQuickCommandsOrder({c, a, b}));
  ASSERT_TRUE(store->DeleteQuickCommand(a));
  save("d", "echo d");
  EXPECT_EQ(titles(), (std::vector<std::string>{"c", "b", "d"}));
}

TEST_F(QuickCommandStore, AnEarlierFilesCommandsAreReadWithTheDefaults) {
  store.reset();
  std::filesystem::remove(dbPath);
  {
    RawDb raw(dbPath);
    raw.Exec(
        "CREATE TABLE quick_commands (id TEXT PRIMARY KEY, group_id TEXT, title TEXT NOT NULL, "
        "command TEXT NOT NULL, created_at DATETIME NOT NULL);"
        "INSERT INTO quick_commands VALUES ('old', '', 'legacy', 'ls -la', "
        "'2024-05-01 10:00:00 +0000 UTC');");
  }
  open();
  auto listed = store->ListQuickCommands();
  ASSERT_TRUE(listed) << listed.error().Message();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Command, "ls -la");
  EXPECT_TRUE((*listed)[0].SendEnter);
  EXPECT_EQ((*listed)[0].Group, "");
  save("new", "pwd");
  EXPECT_EQ(titles(), (std::vector<std::string>{"legacy", "new"}));
}

}  // namespace
}  // namespace corvane::storage
