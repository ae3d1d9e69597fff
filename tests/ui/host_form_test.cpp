#include "ui/host_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "support/raw_db.h"
#include "ui/headless_view.h"
#include "ui/theme.h"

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
  ASSERT_TRUE(driver.ClickOn("sidebar_add"));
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

TEST_F(HostForm, AKeyHostWithoutAFileOpensOnItsSegmentAndStaysWithoutOne) {
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh" / "id_ecdsa", "key");
  const model::Host host = addHost("堡垒机", 1, model::auth_type::KeyFile);
  view->openEditModal(host);
  driver.Step();
  EXPECT_EQ(view->hostForm.formAuthType, "key");
  EXPECT_EQ(view->hostForm.formKeyPath, "") << "the agent and every default key, not one file";
  EXPECT_TRUE(driver.Find("host_form_key_path"));
  EXPECT_FALSE(driver.Find("host_form_password")) << "a key host shows no password";
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_TRUE(settleUntil([&] { return !view->hostForm.modalOpen; }));
  EXPECT_EQ(storedHosts("auth_type, key_path").back(), "key_file|");

  // Forwarding the agent is the host's own choice, kept through edits.
  view->openEditModal(*app->Hosts.back());
  driver.Step();
  EXPECT_FALSE(view->hostForm.formForwardAgent) << "off unless chosen";
  ASSERT_TRUE(driver.ClickOn("host_form_forward_agent"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_TRUE(settleUntil([&] { return !view->hostForm.modalOpen; }));
  EXPECT_EQ(storedHosts("forward_agent").back(), "1");
  view->openEditModal(*app->Hosts.back());
  EXPECT_TRUE(view->hostForm.formForwardAgent);
  view->hostForm.modalOpen = false;
}

TEST_F(HostForm, AnEditKeepsTheSecretsAndLinksTheFormDoesNotShow) {
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh" / "id_ed25519", "key");
  for (std::string_view authType : {model::auth_type::KeyContent, model::auth_type::KeyFile}) {
    SCOPED_TRACE(authType);
    model::Host host;
    host.Name = "跳板 " + std::string(authType);
    host.Address = "10.0.0.3";
    host.Port = 22;
    host.Username = "ops";
    host.AuthType = authType;
    host.KeyPath = "~/.ssh/id_ed25519";
    host.KeyContent = "-----BEGIN OPENSSH PRIVATE KEY-----";
    host.Passphrase = "pass phrase";
    host.JumpHostID = "jump-id";
    host.ColorTag = "#AA3300";
    host.SortOrder = 4;
    ASSERT_TRUE(app->Store->SaveHost(host));
    ASSERT_TRUE(app->ReloadData());

    view->openEditModal(host);
    driver.Step();
    driver.Settle();
    EXPECT_FALSE(driver.Paints(driver.FindText("私钥认证").value(), palette.ghostText))
        << "the key segment is the selected one";
    EXPECT_TRUE(driver.Paints(driver.FindText("密码认证").value(), palette.ghostText));
    EXPECT_EQ(driver.FindText("使用已加密保存的私钥文本").has_value(),
              authType == model::auth_type::KeyContent);
    view->hostForm.formName = "改名后";
    driver.Step();
    ASSERT_TRUE(driver.ClickOn("host_form_save"));
    ASSERT_TRUE(settleUntil([&] { return !view->hostForm.modalOpen; }))
        << view->hostForm.formErrorMsg;

    auto stored = app->Store->ListHosts();
    ASSERT_TRUE(stored);
    const auto saved = std::ranges::find(*stored, host.ID, &model::Host::ID);
    ASSERT_NE(saved, stored->end());
    EXPECT_EQ(saved->Name, "改名后");
    EXPECT_EQ(saved->AuthType, authType);
    EXPECT_EQ(saved->KeyPath, host.KeyPath);
    EXPECT_EQ(saved->KeyContent, host.KeyContent);
    EXPECT_EQ(saved->Passphrase, host.Passphrase);
    EXPECT_EQ(saved->JumpHostID, host.JumpHostID);
    EXPECT_EQ(saved->ColorTag, host.ColorTag);
    EXPECT_EQ(saved->SortOrder, host.SortOrder);
  }
}

TEST_F(HostForm, AKeyTextHostCanBeTurnedIntoAKeyFileHost) {
  model::Host host = addHost("文本密钥", 1, model::auth_type::KeyContent);
  view->openEditModal(*app->Hosts.back());
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_auth_1"));
  EXPECT_EQ(view->hostForm.formAuthType, model::auth_type::KeyContent)
      << "the selected segment keeps the key text";
  ASSERT_TRUE(driver.ClickOn("host_form_use_key_file"));
  driver.Step();
  EXPECT_EQ(view->hostForm.formAuthType, model::auth_type::Key);
  EXPECT_TRUE(driver.Find("host_form_key_path"));
}

TEST_F(HostForm, AMissingKeyFileIsWarnedAboutAndKeptWhenSavedAgain) {
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh" / "id_rsa", "key");
  auto saveWithKey = [&](const std::string& path) {
    view->hostForm.formKeyPath = path;
    driver.Step();
    ASSERT_TRUE(driver.ClickOn("host_form_save"));
    ASSERT_TRUE(settleUntil([&] { return !view->hostForm.keyCheckBusy; }));
  };
  view->openCreateModal();
  fill("U 盘密钥", "10.0.0.7", "22");
  ASSERT_TRUE(driver.ClickOn("host_form_auth_1"));

  saveWithKey("~/usb/id_ed25519");
  EXPECT_TRUE(view->hostForm.modalOpen);
  EXPECT_EQ(view->hostForm.formErrorMsg, "密钥文件不存在");
  EXPECT_TRUE(driver.FindText("密钥文件不存在"));
  EXPECT_TRUE(driver.FindText("仍然保存"));
  EXPECT_EQ(storedHosts("name").size(), 1u) << "only the local terminal";

  saveWithKey("~/.ssh/id_rsa");  // another path is checked again, and this one is there
  EXPECT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("key_path").back(), "~/.ssh/id_rsa");

  view->openEditModal(*app->Hosts.back());
  driver.Step();
  saveWithKey("/media/usb/id_ed25519");
  EXPECT_EQ(view->hostForm.formErrorMsg, "密钥文件不存在");
  view->hostForm.formErrorMsg.clear();
  saveWithKey("/media/usb/id_ed25519");
  EXPECT_FALSE(view->hostForm.modalOpen) << "saved as asked the second time";
  EXPECT_EQ(storedHosts("key_path").back(), "/media/usb/id_ed25519");

  // No file at all logs in with the agent's and the default keys, and stays empty when edited.
  view->openEditModal(*app->Hosts.back());
  driver.Step();
  saveWithKey("");
  EXPECT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("key_path").back(), "");
  view->openEditModal(*app->Hosts.back());
  EXPECT_EQ(view->hostForm.formKeyPath, "");
  view->hostForm.modalOpen = false;
}

TEST_F(HostForm, AReconnectUsesTheHostAsSavedNowAndADeletedHostItsLastRecord) {
  model::Host host;
  host.Name = "closed";
  host.Address = "127.0.0.1";
  host.Port = 1;  // nothing listens: each connection fails at once
  host.Username = "root";
  host.AuthType = model::auth_type::Password;
  host.Password = "pw";
  ASSERT_TRUE(app->Store->SaveHost(host));
  ASSERT_TRUE(app->ReloadData());
  view->openNewHostSession(app->Hosts.back());
  const auto session = view->tabs.back().Session;
  ASSERT_TRUE(settleUntil([&] { return session->hasEnded(); }));

  view->openEditModal(*app->Hosts.back());
  view->hostForm.formPort = "2";
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen);
  ASSERT_TRUE(driver.ClickText("重新连接"));
  EXPECT_EQ(session->CurrentHost()->Port, 2);
  ASSERT_TRUE(settleUntil([&] { return session->hasEnded(); }));
  EXPECT_TRUE(driver.FindText("(127.0.0.1:2)"));

  ASSERT_TRUE(app->Store->DeleteHost(host.ID));
  ASSERT_TRUE(app->ReloadData());
  ASSERT_TRUE(driver.ClickText("重新连接"));
  EXPECT_EQ(session->CurrentHost()->Port, 2) << "the last record it connected with";
  ASSERT_TRUE(settleUntil([&] { return session->hasEnded(); }));
  EXPECT_EQ(session->Host->Port, 1) << "the record the tab was opened with stays as it was";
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

// The "端口转发" section of the dialog, driven as the user drives it.
class HostFormForwardsTest : public HostForm {
 protected:
  // Chooses the kind (0 -L, 1 -R, 2 -D) and types the text after what the field holds.
  void typeForward(int kind, std::string_view text) {
    driver.Step();  // a row added or deleted in the last frame moved what is under it
    ASSERT_TRUE(driver.ClickOn("host_form_forward_kind_" + std::to_string(kind)));
    typeInto("host_form_forward_spec", text);
  }

  void addForward(int kind, std::string_view text) {
    typeForward(kind, text);
    ASSERT_TRUE(driver.ClickOn("host_form_forward_add"));
    driver.Step();
  }

  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (const model::Forward& forward : view->hostForm.formForwards.list) {
      out.push_back(model::DescribeForward(forward));
    }
    return out;
  }

  std::vector<std::string> savedForwards(const std::string& id) {
    std::vector<std::string> out;
    auto hosts = app->Store->ListHosts();
    EXPECT_TRUE(hosts);
    const auto saved = std::ranges::find(hosts.value(), id, &model::Host::ID);
    EXPECT_NE(saved, hosts->end());
    for (const model::Forward& forward : saved->Forwards) {
      out.push_back(model::DescribeForward(forward));
    }
    return out;
  }
};

TEST_F(HostFormForwardsTest, ForwardsAddedAndDeletedInTheDialogAreSavedWithTheHost) {
  view->openCreateModal();
  fill("隧道机", "10.0.0.8", "22");
  EXPECT_TRUE(driver.FindText("端口转发"));
  EXPECT_TRUE(driver.FindText("暂无端口转发")) << "a new host starts with none";

  addForward(0, "8080:localhost:80");
  typeForward(2, "1080");
  driver.Press(Key::Enter);  // adds the forward and leaves the dialog open
  driver.Step();
  ASSERT_TRUE(view->hostForm.modalOpen);
  driver.Type("9050");  // the field keeps the keyboard for the next one
  driver.Press(Key::Enter);
  addForward(1, "9000:localhost:3000");
  EXPECT_EQ(listed(), (std::vector<std::string>{"-L 8080:localhost:80", "-D 1080", "-D 9050",
                                                "-R 9000:localhost:3000"}));
  EXPECT_TRUE(driver.FindText("-R 9000:localhost:3000"));
  EXPECT_TRUE(view->hostForm.formForwards.newSpec.empty());

  ASSERT_TRUE(driver.ClickOn("host_form_forward_delete_2"));
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_forward_delete_1"));
  driver.Step();
  EXPECT_FALSE(driver.FindText("-D 1080"));
  EXPECT_FALSE(driver.FindText("-D 9050"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("forwards").back(), "-L 8080:localhost:80\n-R 9000:localhost:3000\n");
  EXPECT_EQ(app->Hosts.back()->Forwards.size(), 2u);
}

TEST_F(HostFormForwardsTest, AForwardThatDoesNotReadShowsWhyAndIsNotAdded) {
  struct Case {
    int kind;
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {0, "8080:localhost", "端口转发格式不正确：8080:localhost"},
      {0, "0:localhost:80", "端口转发格式不正确：0:localhost:80"},
      {1, "9000", "端口转发格式不正确：9000"},
      {1, "0:localhost:3000", "端口转发格式不正确：0:localhost:3000"},
      {2, "1080:db:80", "端口转发格式不正确：1080:db:80"},
      // The -L below listens on 8080 here; a -D there would clash with it.
      {2, "8080", "已有转发监听同一端口：-L 8080:localhost:80"},
  };
  view->openCreateModal();
  fill("隧道机", "10.0.0.8", "22");
  addForward(0, "8080:localhost:80");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    addForward(c.kind, c.text);
    EXPECT_EQ(view->hostForm.formForwards.error, c.message);
    EXPECT_TRUE(driver.FindText(c.message));
    EXPECT_EQ(view->hostForm.formForwards.newSpec, c.text) << "the field keeps what was typed";
    EXPECT_EQ(listed(), std::vector<std::string>{"-L 8080:localhost:80"});
    view->hostForm.formForwards.newSpec.clear();
  }
  typeForward(1, "8080:localhost:80");  // a remote one listens on the server: no clash
  EXPECT_TRUE(view->hostForm.formForwards.error.empty()) << "the error went with its text";
  ASSERT_TRUE(driver.ClickOn("host_form_forward_add"));
  EXPECT_EQ(listed().size(), 2u);
}

TEST_F(HostFormForwardsTest, ATypedForwardIsSavedWithTheHostOrStopsTheSave) {
  view->openCreateModal();
  fill("隧道机", "10.0.0.8", "22");
  typeForward(0, "8080:localhost");
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  driver.Step();
  EXPECT_TRUE(view->hostForm.modalOpen);
  EXPECT_TRUE(driver.FindText("端口转发格式不正确：8080:localhost"));
  EXPECT_EQ(storedHosts("name").size(), 1u) << "only the local terminal";

  typeInto("host_form_forward_spec", ":80");
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("forwards").back(), "-L 8080:localhost:80\n");
}

TEST_F(HostFormForwardsTest, AnEditShowsTheHostsForwardsAndSavesTheChangedList) {
  model::Host host = addHost("数据库跳板", 1);
  host.Forwards = {model::ParseForward(model::ForwardKind::Local, "5432:db:5432").value(),
                   model::ParseForward(model::ForwardKind::Dynamic, "[::1]:1080").value()};
  ASSERT_TRUE(app->Store->SaveHost(host));
  ASSERT_TRUE(app->ReloadData());

  view->openEditModal(*app->Hosts.back());
  driver.Step();
  EXPECT_TRUE(driver.FindText("-L 5432:db:5432"));
  EXPECT_TRUE(driver.FindText("-D [::1]:1080"));
  EXPECT_FALSE(driver.FindText("暂无端口转发"));
  ASSERT_TRUE(driver.ClickOn("host_form_forward_delete_0"));
  driver.Step();
  addForward(1, "9000:localhost:3000");
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(savedForwards(host.ID),
            (std::vector<std::string>{"-D [::1]:1080", "-R 9000:localhost:3000"}));

  // A cancelled edit leaves nothing behind for the next host.
  view->openEditModal(*app->Hosts.back());
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_forward_delete_0"));
  typeForward(2, "1081");
  ASSERT_TRUE(driver.ClickOn("host_form_cancel"));
  EXPECT_EQ(savedForwards(host.ID).size(), 2u);
  view->openCreateModal();
  driver.Step();
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(view->hostForm.formForwards.newSpec.empty());
  EXPECT_TRUE(driver.FindText("暂无端口转发"));
}

TEST_F(HostFormForwardsTest, ALocalTerminalHasNoForwards) {
  view->openCreateModal();
  fill("隧道机", "10.0.0.8", "22");
  addForward(0, "8080:localhost:80");
  ASSERT_TRUE(driver.ClickOn("host_form_auth_2"));
  driver.Step();
  EXPECT_FALSE(driver.FindText("端口转发"));
  EXPECT_FALSE(driver.Find("host_form_forward_spec"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("auth_type, forwards").back(), "local|");
}

TEST_F(HostFormForwardsTest, SavingATemporaryHostKeepsTheForwardsItWasOpenedWith) {
  model::Host typed;
  typed.Address = "10.0.0.8";
  typed.Port = 22;
  typed.Username = "ops";
  typed.AuthType = model::auth_type::Password;
  typed.IsEphemeral = true;
  typed.Forwards = {model::ParseForward(model::ForwardKind::Local, "8080:localhost:80").value()};
  view->openSaveHostModal(typed);
  driver.Step();
  EXPECT_TRUE(driver.FindText("-L 8080:localhost:80"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("forwards").back(), "-L 8080:localhost:80\n");
}

TEST_F(HostForm, TheChosenLogFolderIsSavedAndAnEditShowsIt) {
  const std::string chosen = (home.Path() / "会话日志").string();
  toolkit::OpenFileOptions asked;
  std::thread::id askedOn;
  view->fileDialogs.SetChooser(
      [&](const toolkit::OpenFileOptions& options, std::stop_token) -> toolkit::FileDialogResult {
        asked = options;
        askedOn = std::this_thread::get_id();
        return std::vector<std::string>{chosen};
      });
  view->openCreateModal();
  fill("日志机", "10.0.0.8", "22");
  EXPECT_FALSE(driver.Find("host_form_log_dir")) << "no folder until the box is ticked";
  ASSERT_TRUE(driver.ClickOn("host_form_log"));
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_log_browse"));
  ASSERT_TRUE(settleUntil([&] { return view->hostForm.formLog.folder == chosen; }));
  EXPECT_NE(askedOn, std::this_thread::get_id());
  EXPECT_TRUE(asked.directories);
  EXPECT_EQ(asked.startFolder, home.Path().string()) << "an empty field starts at home";
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("log_dir").back(), chosen);

  view->openEditModal(*app->Hosts.back());
  driver.Step();
  EXPECT_TRUE(view->hostForm.formLog.enabled);
  EXPECT_TRUE(driver.FindText(chosen));
  ASSERT_TRUE(driver.ClickOn("host_form_log_browse"));
  ASSERT_TRUE(settleUntil([&] { return view->fileDialogs.Pending() == 0; }));
  EXPECT_EQ(asked.startFolder, chosen);
  ASSERT_TRUE(driver.ClickOn("host_form_log"));  // unticked: the host records no more
  driver.Step();
  EXPECT_FALSE(driver.Find("host_form_log_dir"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("log_dir").back(), "");
  view->openEditModal(*app->Hosts.back());
  EXPECT_FALSE(view->hostForm.formLog.enabled);
}

TEST_F(HostForm, ATickedLogBoxNeedsAFullFolderPathKeptAsTyped) {
  struct Case {
    std::string folder;
    std::string_view message;  // empty: saved
  };
  const Case cases[] = {
      {"", "请填写会话日志文件夹"},
      {"  ", "请填写会话日志文件夹"},
      {"logs", "请填写会话日志文件夹的完整路径，如 ~/corvane-logs"},
      {"~logs", "请填写会话日志文件夹的完整路径，如 ~/corvane-logs"},
      {" ~/corvane-logs ", ""},
  };
  bool byEnter = false;
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.folder + "'");
    view->openCreateModal();
    fill("日志机", "10.0.0.8", "22");
    ASSERT_TRUE(driver.ClickOn("host_form_log"));
    driver.Step();
    typeInto("host_form_log_dir", c.folder);
    if (byEnter) {
      driver.Press(Key::Enter);
    } else {
      ASSERT_TRUE(driver.ClickOn("host_form_save"));
    }
    byEnter = !byEnter;
    driver.Step();
    EXPECT_EQ(view->hostForm.modalOpen, !c.message.empty());
    EXPECT_EQ(view->hostForm.formErrorMsg, c.message);
    if (!c.message.empty()) {
      EXPECT_TRUE(driver.FindText(c.message));
      EXPECT_EQ(view->hostForm.formLog.folder, c.folder);
    }
  }
  EXPECT_EQ(storedHosts("name").size(), 2u) << "the local terminal and the one saved";
  EXPECT_EQ(storedHosts("name, log_dir").back(), "日志机|~/corvane-logs");
}

TEST_F(HostForm, ALocalTerminalHasNoLogFolder) {
  view->openCreateModal();
  fill("日志机", "10.0.0.8", "22");
  ASSERT_TRUE(driver.ClickOn("host_form_log"));
  driver.Step();
  typeInto("host_form_log_dir", "/var/log/mine");
  ASSERT_TRUE(driver.ClickOn("host_form_auth_2"));
  driver.Step();
  EXPECT_FALSE(driver.FindText("自动记录会话日志"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(storedHosts("auth_type, log_dir").back(), "local|");
}

// The picker shows the chosen host, cut short with an ellipsis when the dialog is narrow (as when
// its content scrolls).
bool showsJumpHost(toolkit::FrameDriver& driver, std::string_view shown) {
  return std::ranges::any_of(driver.Texts(), [&](const std::string& text) {
    const std::string_view visible = std::string_view(text).substr(0, text.rfind("…"));
    return !visible.empty() && shown.starts_with(visible) && visible.size() > shown.size() / 2;
  });
}

TEST_F(HostForm, AJumpHostChosenInTheDialogIsSavedKeptByAnEditAndCleared) {
  const model::Host bastion = addHost("堡垒机", 1);
  const std::string localID = app->Hosts.front()->ID;
  view->openCreateModal();
  fill("内网库", "10.0.0.9", "22");
  EXPECT_TRUE(driver.FindText("无")) << "a new host connects directly";
  ASSERT_TRUE(driver.ClickOn("host_form_jump"));
  driver.Step();
  EXPECT_FALSE(driver.Find("host_form_jump_" + localID)) << "a local terminal is no jump host";
  ASSERT_TRUE(driver.ClickOn("host_form_jump_" + bastion.ID));
  driver.Step();
  EXPECT_TRUE(showsJumpHost(driver, "堡垒机 (root@10.9.9.9:22)"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  const model::Host inner = *app->Hosts.back();
  EXPECT_EQ(inner.Name, "内网库");
  EXPECT_EQ(inner.JumpHostID, bastion.ID);

  view->openEditModal(inner);
  driver.Step();
  EXPECT_TRUE(showsJumpHost(driver, "堡垒机 (root@10.9.9.9:22)"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(app->Hosts.back()->JumpHostID, bastion.ID);

  view->openEditModal(*app->Hosts.back());
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_jump"));
  driver.Step();
  EXPECT_FALSE(driver.Find("host_form_jump_" + inner.ID)) << "not its own jump host";
  ASSERT_TRUE(driver.ClickOn("host_form_jump_none"));
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(app->Hosts.back()->JumpHostID, "");
}

TEST_F(HostForm, AJumpChainThatComesBackIsRefusedAndADeletedJumpHostCanBeCleared) {
  const model::Host first = addHost("甲", 1);
  model::Host second = addHost("乙", 2);
  second.JumpHostID = first.ID;
  ASSERT_TRUE(app->Store->SaveHost(second));
  ASSERT_TRUE(app->ReloadData());

  view->openEditModal(*app->Hosts[1]);
  ASSERT_EQ(view->hostForm.formID, first.ID);
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_jump"));
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_jump_" + second.ID));
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  driver.Step();
  EXPECT_TRUE(view->hostForm.modalOpen);
  EXPECT_EQ(view->hostForm.formErrorMsg, "跳板机形成循环：甲 → 乙 → 甲");
  EXPECT_TRUE(driver.FindText("跳板机形成循环：甲 → 乙 → 甲"));
  ASSERT_TRUE(app->ReloadData());
  EXPECT_EQ(app->Hosts[1]->JumpHostID, "") << "nothing saved";
  view->hostForm.modalOpen = false;

  ASSERT_TRUE(app->Store->DeleteHost(first.ID));
  ASSERT_TRUE(app->ReloadData());
  view->openEditModal(*app->Hosts.back());
  driver.Step();
  EXPECT_TRUE(driver.FindText("（已删除的主机）"));
  ASSERT_TRUE(driver.ClickOn("host_form_jump"));
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("host_form_jump_none"));
  driver.Step();
  EXPECT_FALSE(driver.FindText("（已删除的主机）"));
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(view->hostForm.modalOpen) << view->hostForm.formErrorMsg;
  EXPECT_EQ(app->Hosts.back()->JumpHostID, "");
}

TEST(JumpChainLoop, NamesTheChainWhenItComesBackToAHostOnIt) {
  auto host = [](std::string id, std::string name, std::string jump) {
    auto made = std::make_shared<model::Host>();
    made->ID = std::move(id);
    made->Name = std::move(name);
    made->JumpHostID = std::move(jump);
    return made;
  };
  // a → b → c, and d ⇄ e, which loop among themselves.
  const SavedHosts hosts = {host("a", "A", "b"), host("b", "B", "c"), host("c", "C", ""),
                            host("d", "D", "e"), host("e", "E", "d")};
  struct Case {
    std::string self, name, jump;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"c", "C2", "a", "跳板机形成循环：C2 → A → B → C2"},
      {"b", "B", "b", "跳板机形成循环：B → B"},
      {"", "新", "d", "跳板机形成循环：新 → D → E → D"},
      {"a", "A", "c", std::nullopt},
      {"", "新", "a", std::nullopt},
      {"c", "C", "gone", std::nullopt},
      {"c", "C", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.self + " via " + c.jump);
    EXPECT_EQ(jumpChainLoop(hosts, c.self, c.name, c.jump), c.want);
  }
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
