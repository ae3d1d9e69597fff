/*
 * Exercises the quick connect dialog on a headless view, from the target the user types to the
 * host that the opened tab carries. A target is split into host, port, user, password, forwards
 * and jump hops by the sync step, which the tests reach by typing or by calling it directly.
 * Submitting then turns those fields into a temporary host and opens a tab with it, or leaves the
 * dialog open with a message. The view starts with one tab, so a refused submission leaves one and
 * an accepted one puts the new tab at index 1. Tests that use aliases write the ssh config before
 * they open the dialog.
 */
#include "ui/quick_connect.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/model/ssh_command.h"
#include "support/raw_db.h"
#include "support/temp_home.h"
#include "ui/headless_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;

class QuickConnect : public HeadlessView {
 protected:
  // The index is not checked, so callers assert the number of tabs first. The reference points
  // into the host that the tab's session holds and is good only as long as that host is.
  const model::Host& tabHost(int tab) {
    return *view->tabs[static_cast<size_t>(tab)].Session->Host;
  }
};

TEST(EphemeralHostID, IsTheClockInNanosecondsWrittenInBase36) {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  // Zero still yields one digit, not a bare prefix.
  EXPECT_EQ(ephemeralHostID(system_clock::time_point(nanoseconds(0))), "ephemeral-0");
  // 36 * 36 + 35 is 1331, which is 1 * 1296 + 0 * 36 + 35. That gives the digits 1, 0 and z, the
  // highest first and z standing for 35.
  EXPECT_EQ(ephemeralHostID(system_clock::time_point(nanoseconds(36 * 36 + 35))), "ephemeral-10z");
  // A count of this size needs a 64-bit integer and fills twelve digits.
  EXPECT_EQ(ephemeralHostID(system_clock::time_point(nanoseconds(1700000000000000000))),
            "ephemeral-cwyvpelgpse8");
}

TEST_F(QuickConnect, APastedSshLineFillsTheDetailsAndOpensATabWithThem) {
  ASSERT_TRUE(driver.ClickOn("ws_new_tab"));
  ASSERT_TRUE(driver.ClickText("快速连接"));
  driver.Step();
  ASSERT_TRUE(view->quickConnect.quickConnectModalOpen);
  EXPECT_TRUE(view->dialogOpen());
  // User and port hold their defaults before anything is typed, so the values seen after typing
  // must come from the target.
  EXPECT_EQ(view->quickConnect.quickConnectUser, "root");
  EXPECT_EQ(view->quickConnect.quickConnectPort, "22");
  driver.Type("ssh -p 2222 admin@127.0.0.1");  // the target has the keyboard
  driver.Step();
  // The fields follow the target as it is typed, without a submission.
  EXPECT_EQ(view->quickConnect.quickConnectHost, "127.0.0.1");
  EXPECT_EQ(view->quickConnect.quickConnectPort, "2222");
  EXPECT_EQ(view->quickConnect.quickConnectUser, "admin");
  EXPECT_TRUE(driver.FindText("2222")) << "the port input shows what the target said";
  typeInto("quick_connect_password", "pw");
  // Enter submits from the password field too, with no click on the button.
  driver.Press(Key::Enter);
  EXPECT_FALSE(view->quickConnect.quickConnectModalOpen);

  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_EQ(view->activeTabIndex, 1);
  const model::Host& host = tabHost(1);
  EXPECT_EQ(host.Address, "127.0.0.1");
  EXPECT_EQ(host.Port, 2222);
  EXPECT_EQ(host.Username, "admin");
  EXPECT_EQ(host.Password, "pw");
  // The line gives no name, so the tab's host is named after its address.
  EXPECT_EQ(host.Name, "临时: 127.0.0.1");
  EXPECT_EQ(host.AuthType, model::auth_type::Password);
  EXPECT_TRUE(host.IsEphemeral);
  EXPECT_TRUE(host.ID.starts_with("ephemeral-")) << host.ID;
}

TEST_F(QuickConnect, TheTargetFillsOnlyTheDetailsItNames) {
  struct Case {
    std::string target;
    std::string host, port, user, password;
  };
  // Each case starts from old-host, port 9, user old and password old-pw. A plain target leaves
  // what it does not name, while an ssh command resets an unnamed port and user to 22 and root,
  // even when it names no host. 70000 is above the highest port, 65535, so the whole text is taken
  // as the host and the port stays 9. "@db" names an empty user, which clears the old one. The
  // brackets around an IPv6 address are dropped.
  const Case cases[] = {
      {"admin@10.0.0.5:2200", "10.0.0.5", "2200", "admin", "old-pw"},
      {"ops:pw@[fe80::1]:2022", "fe80::1", "2022", "ops", "pw"},
      {" 10.0.0.9 ", "10.0.0.9", "9", "old", "old-pw"},
      {"10.0.0.9:70000", "10.0.0.9:70000", "9", "old", "old-pw"},
      {"@db", "db", "9", "", "old-pw"},
      {"ssh -p 2022 db", "db", "2022", "root", "old-pw"},
      {"ssh", "old-host", "22", "root", "old-pw"},
      {"   ", "old-host", "9", "old", "old-pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The whole state is replaced for each case, so nothing a former target filled in can pass for
    // the result of this one.
    view->quickConnect = {.quickConnectTarget = c.target,
                          .quickConnectHost = "old-host",
                          .quickConnectPort = "9",
                          .quickConnectUser = "old",
                          .quickConnectPassword = "old-pw",
                          .quickConnectErrorMsg = "",
                          .quickConnectForwards = {}};
    view->syncQuickConnectFieldsFromTarget();
    EXPECT_EQ(view->quickConnect.quickConnectHost, c.host);
    EXPECT_EQ(view->quickConnect.quickConnectPort, c.port);
    EXPECT_EQ(view->quickConnect.quickConnectUser, c.user);
    EXPECT_EQ(view->quickConnect.quickConnectPassword, c.password);
  }
}

TEST_F(QuickConnect, ASubmissionNeedsAnAddressAndFallsBackOnPortAndUser) {
  view->openQuickConnectModal();
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  driver.Step();
  EXPECT_TRUE(view->quickConnect.quickConnectModalOpen);
  EXPECT_EQ(view->quickConnect.quickConnectErrorMsg, "请输入主机 IP 或域名");
  EXPECT_TRUE(driver.FindText("请输入主机 IP 或域名"));
  EXPECT_EQ(view->tabs.size(), 1u);

  // The fields are set directly, with no target involved. Spaces around the address are trimmed,
  // "abc" is no port and becomes 22, and a user of spaces alone becomes root.
  view->quickConnect.quickConnectHost = " 127.0.0.1 ";
  view->quickConnect.quickConnectPort = "abc";
  view->quickConnect.quickConnectUser = "  ";
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  EXPECT_FALSE(view->quickConnect.quickConnectModalOpen);
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_EQ(tabHost(1).Address, "127.0.0.1");
  EXPECT_EQ(tabHost(1).Port, 22);
  EXPECT_EQ(tabHost(1).Username, "root");
}

TEST_F(QuickConnect, ForwardsOfAPastedLineAreShownAndOpenedWithTheTab) {
  view->openQuickConnectModal();
  driver.Step();
  // -NL is two flags in one word: N takes no value, so the next word belongs to L.
  driver.Type("ssh -NL 5432:db:5432 -D 1080 admin@127.0.0.1:1");
  driver.Step();
  EXPECT_TRUE(driver.FindText("端口转发：-L 5432:db:5432，-D 1080"));
  typeInto("quick_connect_password", "pw");
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  EXPECT_FALSE(view->quickConnect.quickConnectModalOpen);
  ASSERT_EQ(view->tabs.size(), 2u);
  // The order counts, since whole vectors are compared: the forwards must reach the host as the
  // line lists them.
  const std::vector<model::Forward> want = {
      model::ParseForward(model::ForwardKind::Local, "5432:db:5432").value(),
      model::ParseForward(model::ForwardKind::Dynamic, "1080").value()};
  EXPECT_EQ(tabHost(1).Forwards, want);
  EXPECT_EQ(tabHost(1).Address, "127.0.0.1");

  view->openQuickConnectModal();
  driver.Step();
  EXPECT_TRUE(view->quickConnect.quickConnectForwards.empty()) << "a new dialog starts afresh";
  EXPECT_FALSE(driver.FindText("端口转发：-L 5432:db:5432，-D 1080"));
}

TEST_F(QuickConnect, AForwardThatDoesNotReadKeepsTheDialogOpenWithWhy) {
  view->openQuickConnectModal();
  driver.Step();
  // "8080:db" lacks the destination's port, while "-D 1080" on the same line is valid. One bad
  // forward is enough to refuse the submission.
  driver.Type("ssh -L 8080:db -D 1080 admin@127.0.0.1:1");
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  driver.Step();
  EXPECT_TRUE(view->quickConnect.quickConnectModalOpen);
  // The message quotes only the forward that failed, not the whole line.
  EXPECT_EQ(view->quickConnect.quickConnectErrorMsg, "端口转发格式不正确：8080:db");
  EXPECT_TRUE(driver.FindText("端口转发格式不正确：8080:db"));
  EXPECT_EQ(view->tabs.size(), 1u);

  // Another target takes the forwards of the line away with it.
  ASSERT_TRUE(driver.ClickOn("quick_connect_target"));
  // Selects the old line so that the typing replaces it instead of adding to it.
  driver.Press(Key::A, toolkit::ModCtrl);
  driver.Type("admin@127.0.0.1:1");
  driver.Step();
  // The valid forward of the refused line must go as well, not just the one that failed.
  EXPECT_FALSE(driver.FindText("端口转发：-D 1080"));
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_TRUE(tabHost(1).Forwards.empty());
}

TEST_F(QuickConnect, AHostHandedToTheDialogKeepsItsForwards) {
  // As a line typed in a local terminal without a password comes here.
  model::Host typed = model::ParseSSHCommand("ssh -R 9000:localhost:3000 ops@127.0.0.1:1").value();
  view->openQuickConnectWithHost(typed);
  driver.Step();
  EXPECT_TRUE(driver.FindText("端口转发：-R 9000:localhost:3000"));
  // No password was entered, and the tab opens all the same.
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_EQ(tabHost(1).Forwards, typed.Forwards);
}

TEST_F(QuickConnect, ATemporaryTabSavesAsAHostThroughTheHostForm) {
  model::Host typed;
  typed.Address = "127.0.0.1";
  typed.Port = 2201;
  typed.Username = "deploy";
  typed.Password = "pw";
  typed.IsEphemeral = true;
  typed.AuthType = model::auth_type::Password;
  // Opens the tab without the dialog. The session gets its own copy of the host, whose name was
  // never set.
  view->openNewHostSession(std::make_shared<const model::Host>(typed));
  driver.Settle(1);
  // The tab's widget ID is made of its index and its type.
  const toolkit::Rect tab = driver.Find("ws_tab_1_" + std::to_string(TabTypeTerminal)).value();
  driver.RightClick(tab.Center());
  ASSERT_TRUE(driver.ClickText("保存为主机配置..."));
  driver.Step();
  // A reference to the live form, so the check after the save sees it closed and can print its
  // error.
  const HostFormState& form = view->hostForm;
  ASSERT_TRUE(form.modalOpen);
  EXPECT_TRUE(form.formID.empty());
  // The host had no name, so the form offers the address in its place.
  EXPECT_EQ(form.formName, "127.0.0.1");
  EXPECT_EQ(form.formAddress, "127.0.0.1");
  EXPECT_EQ(form.formPort, "2201");
  EXPECT_EQ(form.formUsername, "deploy");
  EXPECT_EQ(form.formPassword, "pw");
  ASSERT_TRUE(driver.ClickOn("host_form_save"));
  ASSERT_FALSE(form.modalOpen) << form.formErrorMsg;
  // Reads the database file itself, which shows that the host was stored and not just added to the
  // list in memory. The columns of a row come joined by "|".
  testing::RawDb db(home.DataDir() / "corvane.db");
  EXPECT_EQ(db.Rows("SELECT name, address, port, username FROM hosts WHERE auth_type = "
                    "'password'"),
            std::vector<std::string>{"127.0.0.1|127.0.0.1|2201|deploy"});

  // The host just saved is the last in the list, and its tab is the third, at index 2.
  view->openNewHostSession(app->Hosts.back());
  driver.Settle(1);
  driver.RightClick(driver.Find("ws_tab_2_" + std::to_string(TabTypeTerminal))->Center());
  // Finding this entry proves that the menu is open; without it, the missing save entry below
  // would prove nothing.
  EXPECT_TRUE(driver.FindText("复制主机 IP/域名"));
  EXPECT_FALSE(driver.FindText("保存为主机配置...")) << "a saved host is saved already";
}

TEST_F(QuickConnect, AnAliasOfTheUsersSshConfigConnectsWithItsSettingsUnlessTheLineSaysOtherwise) {
  // The config has to be in place before the dialog opens, because the view reads it from there
  // on.
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh/config",
                      "Host myserver\n"
                      "  HostName 127.0.0.1\n"
                      "  User admin\n"
                      "  Port 2022\n"
                      "  IdentityFile ~/.ssh/id_my\n");
  view->openQuickConnectModal();
  // The config arrives some time after the dialog opens. A target synced before that would find no
  // aliases.
  ASSERT_TRUE(settleUntil([&] { return view->quickConnect.sshConfig.has_value(); }));
  struct Case {
    std::string target;
    std::string host, port, user;
  };
  // Aliases match whatever their case. A port or user in the line wins over the config, given as
  // -p and -l or as user@ and :port. A name the config lacks gets the ssh defaults.
  const Case cases[] = {
      {"ssh myserver", "127.0.0.1", "2022", "admin"},
      {"MyServer", "127.0.0.1", "2022", "admin"},
      {"ssh -p 2200 -l other myserver", "127.0.0.1", "2200", "other"},
      {"deploy@myserver:2201", "127.0.0.1", "2201", "deploy"},
      {"ssh elsewhere", "elsewhere", "22", "root"},
  };
  // The state is not reset between cases, so their order matters: the one that is no alias comes
  // last and has to clear the key path left by those before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    view->quickConnect.quickConnectTarget = c.target;
    view->syncQuickConnectFieldsFromTarget();
    EXPECT_EQ(view->quickConnect.quickConnectHost, c.host);
    EXPECT_EQ(view->quickConnect.quickConnectPort, c.port);
    EXPECT_EQ(view->quickConnect.quickConnectUser, c.user);
  }
  EXPECT_TRUE(view->quickConnect.quickConnectKeyPath.empty()) << "not an alias: no key";

  view->openQuickConnectModal();
  driver.Step();
  driver.Type("ssh myserver");
  driver.Step();
  // The "~" of IdentityFile is expanded to the home folder, both in the notice and on the host.
  const std::string key = (home.Path() / ".ssh/id_my").string();
  EXPECT_TRUE(driver.FindText("已使用 ~/.ssh/config 中 myserver 的设置，私钥 " + key));
  driver.Press(toolkit::Key::Enter);
  ASSERT_EQ(view->tabs.size(), 2u);
  const model::Host& host = tabHost(1);
  EXPECT_EQ(host.Address, "127.0.0.1");
  EXPECT_EQ(host.Port, 2022);
  EXPECT_EQ(host.Username, "admin");
  // The alias's identity file switches the host from password to key authentication.
  EXPECT_EQ(host.AuthType, model::auth_type::KeyFile);
  EXPECT_EQ(host.KeyPath, key);
}

TEST_F(QuickConnect, DashJOpensItsHopsChainedForTheSessionToLookUp) {
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh/config",
                      "Host gate\n"
                      "  HostName 127.0.0.1\n"
                      "  User ops\n"
                      "  Port 3\n"
                      "  IdentityFile ~/.ssh/id_gate\n");
  view->openQuickConnectModal();
  ASSERT_TRUE(settleUntil([&] { return view->quickConnect.sshConfig.has_value(); }));
  // One hop is spelled out and the other is an alias. The notice keeps "gate" as typed, though its
  // settings are looked up in the config.
  driver.Type("ssh -J admin@127.0.0.1:2,gate root@127.0.0.1:1");
  driver.Step();
  EXPECT_TRUE(driver.FindText("经由跳板机 admin@127.0.0.1:2 → gate"));
  typeInto("quick_connect_password", "pw");
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  ASSERT_EQ(view->tabs.size(), 2u);
  const auto& session = view->tabs[1].Session;
  const model::Host& target = *session->Host;
  EXPECT_EQ(target.Port, 1);
  EXPECT_EQ(target.Password, "pw");

  const auto gate = session->hostByID(target.JumpHostID);
  ASSERT_NE(gate, nullptr) << target.JumpHostID;
  EXPECT_EQ(gate->Address, "127.0.0.1");
  EXPECT_EQ(gate->Port, 3);
  EXPECT_EQ(gate->Username, "ops");
  EXPECT_EQ(gate->AuthType, model::auth_type::KeyFile);
  EXPECT_EQ(gate->KeyPath, (home.Path() / ".ssh/id_gate").string());
  EXPECT_TRUE(gate->Password.empty()) << "the target's password is not the hop's";

  const auto first = session->hostByID(gate->JumpHostID);
  ASSERT_NE(first, nullptr) << gate->JumpHostID;
  EXPECT_EQ(first->Port, 2);
  EXPECT_EQ(first->Username, "admin");
  // A hop without an identity file falls back to password authentication, with the password left
  // empty.
  EXPECT_EQ(first->AuthType, model::auth_type::Password);
  EXPECT_TRUE(first->Password.empty());
  EXPECT_TRUE(first->JumpHostID.empty()) << "the first hop is dialled directly";
  for (const auto& hop : {gate, first}) {
    EXPECT_TRUE(hop->IsEphemeral);
    EXPECT_TRUE(hop->ID.starts_with("ephemeral-")) << hop->ID;
    EXPECT_NE(hop->ID, target.ID);
  }
  // Hops are found by ID, so equal IDs would make a link lead to the wrong host, or gate to
  // itself. IDs written from the clock must therefore differ even for hosts made together.
  EXPECT_NE(gate->ID, first->ID);

  const auto& local = app->Hosts.front();
  // Compares pointers: the lookup returns the very object in the app's list, not a copy.
  EXPECT_EQ(session->hostByID(local->ID), local) << "saved hosts are found too";
  EXPECT_EQ(session->hostByID("ephemeral-unknown"), nullptr);
  EXPECT_EQ(session->hostByID(""), nullptr);
}

TEST_F(QuickConnect, TheChainIsTheLinesDashJElseTheAliasesProxyJump) {
  std::filesystem::create_directories(home.Path() / ".ssh");
  testing::WriteBytes(home.Path() / ".ssh/config",
                      "Host inner\n"
                      "  HostName 127.0.0.1\n"
                      "  ProxyJump ops@gate:2200\n");
  view->openQuickConnectModal();
  ASSERT_TRUE(settleUntil([&] { return view->quickConnect.sshConfig.has_value(); }));
  struct Case {
    std::string target;
    std::vector<model::SshJumpHop> jumps;
  };
  // The alias's ProxyJump applies only when the line has no -J, and another user does not drop it.
  // "-J none" means no hops at all. An unreadable list such as "a,,b" also leaves none and does
  // not fall back on the alias. A hop without user or port keeps them as "" and 0.
  const Case cases[] = {
      {"ssh inner", {{"ops", "gate", 2200}}},
      {"admin@inner", {{"ops", "gate", 2200}}},
      {"ssh -J bastion inner", {{"", "bastion", 0}}},
      {"ssh -J none inner", {}},
      {"ssh -J bastion 127.0.0.1", {{"", "bastion", 0}}},
      {"ssh 127.0.0.1", {}},
      {"ssh -J a,,b inner", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    view->quickConnect.quickConnectTarget = c.target;
    view->syncQuickConnectFieldsFromTarget();
    EXPECT_EQ(view->quickConnect.quickConnectJumps, c.jumps);
  }

  view->openQuickConnectModal();
  driver.Step();
  // With an unreadable list no hops are kept, so the submission has to be refused; otherwise the
  // tab would connect directly, past the jump hosts the user asked for.
  driver.Type("ssh -J a,,b root@127.0.0.1:1");
  ASSERT_TRUE(driver.ClickOn("quick_connect_submit"));
  driver.Step();
  EXPECT_TRUE(view->quickConnect.quickConnectModalOpen);
  EXPECT_EQ(view->quickConnect.quickConnectErrorMsg, "跳板机格式不正确：a,,b");
  EXPECT_TRUE(driver.FindText("跳板机格式不正确：a,,b"));
  EXPECT_EQ(view->tabs.size(), 1u);
}

}  // namespace
}  // namespace corvane::ui
