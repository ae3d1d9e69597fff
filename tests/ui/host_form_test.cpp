#include "ui/host_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "support/raw_db.h"
#include "ui/headless_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;

class HostForm : public HeadlessView {
 protected:
  // A saved SSH host, listed after the ones before it.
  model::Host addHost(const std::string& name, std::int64_t sortOrder,
                      std::string_view authType = model::auth_type::Password) {
    model::Host host;
    host.Name = name;
    host.Address = "10.9.9.9";
    host.Port = 22;
    host.Username = "root";
    host.AuthType = authType;
    host.SortOrder = sortOrder;
    EXPECT_TRUE(app->Store->SaveHost(host));
    EXPECT_TRUE(app->ReloadData());
    return host;
  }

  std::vector<std::string> storedHosts(const std::string& columns) {
    testing::RawDb db(home.DataDir() / "corvane.db");
    return db.Rows("SELECT " + columns + " FROM hosts ORDER BY sort_order, created_at");
  }

  void fill(std::string name, std::string address, std::string port) {
    view->hostForm.formName = std::move(name);
    view->hostForm.formAddress = std::move(address);
    view->hostForm.formPort = std::move(port);
    driver.Step();
  }
};

TEST_F(HostForm, TheSidebarsPlusAddsAHostStoredLastWithItsPasswordEncrypted) {
  addHost("构建机", 7);
  ASSERT_TRUE(driver.ClickOn("sidebar_add_host"));
  driver.Step();
  ASSERT_TRUE(view->hostForm.modalOpen);
  EXPECT_TRUE(view->dialogOpen());
  EXPECT_TRUE(driver.FindText("添加主机"));
  driver.Type("生产网关");  // the name field has the keyboard
  typeInto("host_form_address", " 10.0.0.8 ");
  typeInto("host_form_password", "s3cret pw");
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  EXPECT_FALSE(view->hostForm.modalOpen);
  EXPECT_TRUE(view->hostForm.formErrorMsg.empty());

  ASSERT_EQ(app->Hosts.size(), 3u);
  const model::Host& added = *app->Hosts.back();
  EXPECT_EQ(added.Name, "生产网关");
  EXPECT_EQ(added.Password, "s3cret pw");
  EXPECT_EQ(added.GroupID, app->Groups.front()->ID);
  EXPECT_EQ(storedHosts("name, address, port, username, auth_type, sort_order, color_tag").back(),
            "生产网关|10.0.0.8|22|root|password|8|#0366D6");
  const std::string secret =
      storedHosts("password_enc").back();  // the cipher's output, never the text
  EXPECT_FALSE(secret.empty());
  EXPECT_EQ(secret.find("s3cret"), std::string::npos);
}

TEST_F(HostForm, ChecksKeepTheDialogOpenWithItsInputsAsTyped) {
  struct Case {
    std::string name, address, port;
    std::string_view message;
  };
  const Case cases[] = {
      {"  ", "10.0.0.1", "22", "请输入主机别名"},
      {"web", " ", "22", "请输入主机 IP 或域名"},
      {"web", "10.0.0.1", "", "请输入有效端口号 (1-65535)"},
      {"web", "10.0.0.1", "65536", "请输入有效端口号 (1-65535)"},
      {"web", "10.0.0.1", "0", "请输入有效端口号 (1-65535)"},
      {"web", "10.0.0.1", "22a", "请输入有效端口号 (1-65535)"},
  };
  bool byEnter = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " port '" + c.port + "'");
    view->openCreateModal();
    fill(c.name, c.address, c.port);
    if (byEnter) {
      ASSERT_TRUE(driver.ClickOn("host_form_username"));
      driver.Press(Key::Enter);
    } else {
      ASSERT_TRUE(driver.ClickOn("host_form_save"));
    }
    byEnter = !byEnter;
    driver.Step();
    EXPECT_TRUE(view->hostForm.modalOpen);
    EXPECT_EQ(view->hostForm.formErrorMsg, c.message);
    EXPECT_TRUE(driver.FindText(c.message));
    EXPECT_EQ(view->hostForm.formName, c.name);
    EXPECT_EQ(view->hostForm.formAddress, c.address);
    EXPECT_EQ(view->hostForm.formPort, c.port);
  }
  EXPECT_EQ(storedHosts("name").size(), 1u) << "only the local terminal";
}

TEST_F(HostForm, AStorageFailureIsShownAndNothingIsSaved) {
  testing::RawDb(home.DataDir() / "corvane.db")
      .Exec(
          "CREATE TRIGGER refuse BEFORE INSERT ON hosts BEGIN SELECT RAISE(ABORT, 'disk is "
          "full'); END");
  ASSERT_TRUE(driver.ClickOn("ws_new_tab"));
  ASSERT_TRUE(driver.ClickText("添加 SSH 主机..."));
  driver.Step();
  ASSERT_TRUE(view->hostForm.modalOpen);
  fill("web", "10.0.0.1", "2222");
  view->hostForm.formPassword = "pw";
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  driver.Step();
  EXPECT_TRUE(view->hostForm.modalOpen);
  EXPECT_TRUE(view->hostForm.formErrorMsg.starts_with("保存失败: "));
  EXPECT_NE(view->hostForm.formErrorMsg.find("disk is full"), std::string::npos);
  EXPECT_TRUE(driver.FindText(view->hostForm.formErrorMsg));
  EXPECT_EQ(view->hostForm.formName, "web");
  EXPECT_EQ(view->hostForm.formPort, "2222");
  EXPECT_EQ(view->hostForm.formPassword, "pw");
  EXPECT_EQ(app->Hosts.size(), 1u);
}

TEST_F(HostForm, ALocalHostStoresLocalhostAndItsShellAndAnEditKeepsItsPlace) {
  addHost("a", 1);
  view->openCreateModal();
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_auth_2"));
  driver.Step();
  EXPECT_EQ(view->hostForm.formName, "本地终端");
  EXPECT_TRUE(driver.FindText("Shell 类型"));
  EXPECT_FALSE(driver.Find("host_form_address")) << "a local host has no address";
  ASSERT_TRUE(driver.ClickOn("host_form_shell_1"));
  EXPECT_EQ(view->hostForm.formShellType, "busybox");
  view->hostForm.formAddress = "ignored";
  view->hostForm.formPort = "not a port";
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("name, address, port, auth_type, shell_type, sort_order").back(),
            "本地终端|localhost|0|local|busybox|2");

  // Local hosts are listed first.
  const model::Host saved =
      **std::ranges::find(app->Hosts, "本地终端", [](const auto& h) { return h->Name; });
  view->openEditModal(saved);
  driver.Step();
  EXPECT_TRUE(driver.FindText("编辑主机配置"));
  EXPECT_EQ(view->hostForm.formShellType, "busybox");
  ASSERT_TRUE(driver.ClickOn("host_form_shell_0"));
  view->hostForm.formName = "终端二";
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("id, name, shell_type, sort_order").back(), saved.ID + "|终端二||2");
  EXPECT_EQ(storedHosts("name").size(), 3u);
}

TEST_F(HostForm, AKeyHostOpensOnItsSegmentWithTheDefaultKeyWhenItHasNone) {
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh" / "id_ecdsa", "key");
  const model::Host host = addHost("堡垒机", 1, model::auth_type::KeyFile);
  view->openEditModal(host);
  driver.Step();
  EXPECT_EQ(view->hostForm.formAuthType, "key");
  EXPECT_EQ(view->hostForm.formKeyPath, "~/.ssh/id_ecdsa");
  EXPECT_TRUE(driver.Find("host_form_key_path"));
  EXPECT_FALSE(driver.Find("host_form_password")) << "a key host shows no password";
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  EXPECT_EQ(storedHosts("auth_type, key_path").back(), "key_file|~/.ssh/id_ecdsa");
}

TEST_F(HostForm, TheChosenKeyFileLandsInTheFieldAndACancelChangesNothing) {
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh" / "id_rsa", "key");
  std::filesystem::create_directories(home.Path() / "keys");
  const std::string chosen = (home.Path() / "keys" / "deploy key").string();
  std::vector<std::string> answer{chosen};
  toolkit::OpenFileOptions asked;
  std::thread::id askedOn;
  view->fileDialogs.SetChooser(
      [&](const toolkit::OpenFileOptions& options, std::stop_token) -> toolkit::FileDialogResult {
        asked = options;
        askedOn = std::this_thread::get_id();
        return answer;
      });
  view->openCreateModal();
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_auth_1"));
  driver.Step();
  EXPECT_EQ(view->hostForm.formKeyPath, "~/.ssh/id_rsa");
  ASSERT_TRUE(driver.ClickOn("host_form_choose_key"));
  ASSERT_TRUE(settleUntil([&] { return view->hostForm.formKeyPath == chosen; }));
  EXPECT_TRUE(driver.FindText(chosen));
  EXPECT_NE(askedOn, std::this_thread::get_id());
  EXPECT_EQ(asked.title, "选择 SSH 私钥文件");
  EXPECT_EQ(asked.startFolder, (home.Path() / ".ssh").string()) << "the folder of ~/.ssh/id_rsa";
  EXPECT_TRUE(asked.showHidden);
  EXPECT_FALSE(asked.multiple);

  answer.clear();  // cancelled
  ASSERT_TRUE(driver.ClickOn("host_form_choose_key"));
  ASSERT_TRUE(settleUntil([&] { return view->fileDialogs.Pending() == 0; }));
  EXPECT_EQ(view->hostForm.formKeyPath, chosen);
  EXPECT_EQ(asked.startFolder, (home.Path() / "keys").string()) << "the chosen key's folder";
}

TEST(DefaultPrivateKeyPath, TakesTheFirstKeyFileInOrder) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string want;
  };
  const Case cases[] = {
      {{}, {}, "~/.ssh/id_rsa"},
      {{"id_ecdsa"}, {}, "~/.ssh/id_ecdsa"},
      {{"id_rsa", "id_ed25519", "id_ecdsa"}, {}, "~/.ssh/id_ed25519"},
      {{"id_ecdsa"}, {"id_ed25519", "id_rsa"}, "~/.ssh/id_ecdsa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    testing::TempHome home;
    std::filesystem::create_directories(home.Path() / ".ssh");
    for (const std::string& file : c.files) {
      testing::WriteBytes(home.Path() / ".ssh" / file, "key");
    }
    for (const std::string& folder : c.folders) {
      std::filesystem::create_directories(home.Path() / ".ssh" / folder);
    }
    EXPECT_EQ(getDefaultPrivateKeyPath(), c.want);
  }
}

}  // namespace
}  // namespace corvane::ui
