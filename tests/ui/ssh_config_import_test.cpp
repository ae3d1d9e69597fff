/*
 * Takes an SSH config from the file in the test home through the import dialog to the app's saved
 * hosts. The dialog reads the file in the background after it opens, so writeConfig has to run
 * before openFromSidebar, which waits for the result. Submitting turns the ticked rows into hosts,
 * looked up by name in app->Hosts, and importing again must update those hosts instead of adding
 * more.
 */
#include "ui/ssh_config_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/temp_home.h"
#include "ui/headless_view.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfig =
    "Host web\n"
    "  HostName 10.0.0.5\n"
    "  Port 2222\n"
    "  IdentityFile ~/.ssh/id_web\n"
    "  ProxyJump bastion\n"
    "Host bastion\n"
    "  HostName bastion.example.com\n"
    "  User jump\n"
    "Host db\n"
    "  HostName db.internal\n"
    "  ProxyJump admin@hop.example.com:2200\n"
    "Host skipme\n"
    "  HostName 10.9.9.9\n"
    "  LocalForward 8080 localhost:80\n"
    "Host *\n"
    "  User ops\n";

class SshConfigImport : public HeadlessView {
 protected:
  void writeConfig(std::string_view text) {
    fs::create_directories(home.Path() / ".ssh");
    testing::WriteBytes(home.Path() / ".ssh/config", std::string(text));
  }

  // Opens the dialog from the sidebar's "+" menu and waits for the file to be read.
  void openFromSidebar() {
    ASSERT_TRUE(driver.ClickOn("sidebar_add"));
    ASSERT_TRUE(driver.ClickOn("sidebar_import_ssh_config"));
    ASSERT_TRUE(view->sshConfigImport.open);
    // loaded stays empty until the read has finished; the step after it draws the rows that the
    // tests click.
    ASSERT_TRUE(settleUntil([&] { return view->sshConfigImport.loaded.has_value(); }));
    driver.Step();
  }

  std::shared_ptr<model::Host> saved(std::string_view name) {
    auto found = std::ranges::find_if(app->Hosts, [&](const auto& h) { return h->Name == name; });
    return found == app->Hosts.end() ? nullptr : *found;
  }

  // Finds duplicates, which saved would hide by returning the first match.
  size_t savedCount(std::string_view name) {
    return static_cast<size_t>(
        std::ranges::count_if(app->Hosts, [&](const auto& h) { return h->Name == name; }));
  }
};

TEST_F(SshConfigImport, ImportsTheTickedAliasesWithTheirJumpHosts) {
  writeConfig(kConfig);
  openFromSidebar();
  EXPECT_TRUE(view->dialogOpen());
  EXPECT_TRUE(driver.FindText("ops@10.0.0.5:2222"));
  EXPECT_TRUE(driver.FindText("私钥 ~/.ssh/id_web　跳板机 bastion"));
  EXPECT_TRUE(driver.FindText("jump@bastion.example.com:22"));
  EXPECT_TRUE(driver.FindText("~/.ssh/config:14　LocalForward 8080 localhost:80"));
  // One row for each named alias; neither the wildcard block nor the jump host of db gets one.
  ASSERT_EQ(view->sshConfigImport.rows.size(), 4u);
  ASSERT_TRUE(driver.ClickOn("ssh_import_row_3"));  // skipme
  // Rows start ticked, so a single click leaves skipme out.
  EXPECT_FALSE(view->sshConfigImport.rows[3].chosen);
  ASSERT_TRUE(driver.ClickOn("ssh_import_submit"));
  driver.Step();
  EXPECT_FALSE(view->sshConfigImport.open);

  EXPECT_EQ(saved("skipme"), nullptr);
  const auto web = saved("web");
  const auto bastion = saved("bastion");
  const auto db = saved("db");
  const auto hop = saved("hop.example.com");
  ASSERT_TRUE(web && bastion && db && hop);
  EXPECT_EQ(web->Address, "10.0.0.5");
  EXPECT_EQ(web->Port, 2222);
  EXPECT_EQ(web->Username, "ops");
  EXPECT_EQ(web->AuthType, model::auth_type::KeyFile);
  // The dialog shows the path as written, but the saved host has the ~ replaced by the home
  // directory.
  EXPECT_EQ(web->KeyPath, (home.Path() / ".ssh/id_web").string());
  EXPECT_EQ(web->JumpHostID, bastion->ID);
  EXPECT_EQ(bastion->Username, "jump");
  EXPECT_EQ(bastion->AuthType, model::auth_type::KeyFile);
  // bastion names no key file, so it still uses key login but with an empty path.
  EXPECT_EQ(bastion->KeyPath, "");
  EXPECT_EQ(bastion->JumpHostID, "");
  EXPECT_EQ(db->JumpHostID, hop->ID);
  EXPECT_EQ(hop->Address, "hop.example.com");
  EXPECT_EQ(hop->Username, "admin");
  EXPECT_EQ(hop->Port, 2200);
  EXPECT_TRUE(driver.FindText("web")) << "the sidebar lists the imported hosts";
}

TEST_F(SshConfigImport, ImportingAgainUpdatesTheHostsItMadeBefore) {
  writeConfig(kConfig);
  openFromSidebar();
  ASSERT_TRUE(driver.ClickOn("ssh_import_submit"));
  const auto first = saved("web");
  ASSERT_TRUE(first);
  const std::string webID = first->ID;
  const size_t count = app->Hosts.size();

  std::string changed(kConfig);
  // "Port 2222" is 9 characters long, so exactly that text is replaced and web is the only alias
  // that changes.
  changed.replace(changed.find("Port 2222"), 9, "Port 2200");
  writeConfig(changed);
  openFromSidebar();
  ASSERT_TRUE(driver.ClickOn("ssh_import_submit"));
  EXPECT_EQ(app->Hosts.size(), count);
  EXPECT_EQ(savedCount("web"), 1u);
  EXPECT_EQ(savedCount("hop.example.com"), 1u);
  // Jump hosts are linked by ID, so an updated host has to keep its own or links to it would
  // break.
  EXPECT_EQ(saved("web")->ID, webID);
  EXPECT_EQ(saved("web")->Port, 2200);
  EXPECT_EQ(saved("web")->JumpHostID, saved("bastion")->ID);
}

TEST_F(SshConfigImport, SaysSoWhenThereIsNothingToImport) {
  openFromSidebar();
  EXPECT_TRUE(driver.FindText("未找到 ~/.ssh/config"));
  const size_t count = app->Hosts.size();
  ASSERT_TRUE(driver.ClickOn("ssh_import_submit"));
  EXPECT_TRUE(view->sshConfigImport.open) << "nothing ticked: the button does nothing";
  EXPECT_EQ(app->Hosts.size(), count);
  // The dialog is still open after the idle submit and is closed before the sidebar is used again.
  ASSERT_TRUE(driver.ClickOn("ssh_import_cancel"));

  // A wildcard block alone gives no alias to import, yet its unsupported third line is still
  // listed.
  writeConfig("Host *\n  User ops\n  ProxyCommand nc %h %p\n");
  openFromSidebar();
  EXPECT_TRUE(driver.FindText("没有可导入的主机"));
  EXPECT_TRUE(driver.FindText("~/.ssh/config:3　ProxyCommand nc %h %p"));
}

}  // namespace
}  // namespace corvane::ui
