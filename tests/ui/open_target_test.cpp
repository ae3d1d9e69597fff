/*
 * Opens connect targets, given as user, address, port and path, and checks which host each
 * resulting tab uses. A target that matches no saved host gets a temporary one with defaults
 * filled in, while one that matches reuses the saved host and its tab. Tab counts include the one
 * tab present before the test opens its own.
 */
#include <gtest/gtest.h>

#include "ui/headless_view.h"

namespace corvane::ui {
namespace {

// Targets point at a closed port on this machine: a tab opened for one fails at once.
class OpenTarget : public HeadlessView {
 protected:
  const model::Host& tabHost(size_t tab) { return *view->tabs.at(tab).Session->Host; }
};

TEST_F(OpenTarget, ATargetNoSavedHostNamesOpensATemporaryHostAsQuickConnectDoes) {
  view->openQuickConnectModal();
  view->quickConnect.quickConnectTarget = "typing@elsewhere";

  view->OpenConnectTarget({"deploy", "::1", 1, "/srv"});
  // The empty user and port 0 mean "not given"; the checks below expect root and 22 in their
  // place.
  view->OpenConnectTarget({"", "127.0.0.1", 0, ""});

  ASSERT_EQ(view->tabs.size(), 3u);
  EXPECT_EQ(view->activeTabIndex, 2);
  const model::Host& v6 = tabHost(1);
  EXPECT_EQ(v6.Address, "::1");
  EXPECT_EQ(v6.Port, 1);
  EXPECT_EQ(v6.Username, "deploy");
  EXPECT_EQ(v6.Name, "临时: ::1");
  EXPECT_TRUE(v6.IsEphemeral);
  EXPECT_TRUE(v6.Password.empty());
  const model::Host& v4 = tabHost(2);
  EXPECT_EQ(v4.Port, 22) << "quick connect's default port";
  EXPECT_EQ(v4.Username, "root") << "quick connect's default user";
  EXPECT_TRUE(view->quickConnect.quickConnectModalOpen) << "the dialog the user was in stays";
  EXPECT_EQ(view->quickConnect.quickConnectTarget, "typing@elsewhere");
}

TEST_F(OpenTarget, ATargetNamingASavedHostOpensItOnce) {
  model::Host saved;
  saved.Name = "网站";
  saved.Address = "127.0.0.1";
  saved.Port = 1;
  saved.Username = "deploy";
  saved.Password = "saved-pw";
  saved.AuthType = std::string(model::auth_type::Password);
  ASSERT_TRUE(app->Store->SaveHost(saved));
  ASSERT_TRUE(app->ReloadData());

  view->OpenConnectTarget({"deploy", "127.0.0.1", 1, ""});
  // Leaves the user out, yet must still match the host saved for "deploy" and lead to the same
  // tab.
  view->OpenConnectTarget({"", "127.0.0.1", 1, ""});

  ASSERT_EQ(view->tabs.size(), 2u) << "the second link shows the tab the first opened";
  EXPECT_EQ(tabHost(1).ID, saved.ID);
  EXPECT_EQ(tabHost(1).Password, "saved-pw");
  EXPECT_FALSE(tabHost(1).IsEphemeral);
}

}  // namespace
}  // namespace corvane::ui
