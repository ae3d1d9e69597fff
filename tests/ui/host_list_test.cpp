/*
 * Drives the host list through simulated mouse and keyboard input and checks the rows, the menus,
 * the open tabs and the stored result. The order is read back with a separate connection to the
 * database file, so a change that reached only the app's memory does not pass. Rows are found by
 * ids built from the host id, and a test that sets view state directly steps the driver before
 * looking at the outcome. The last test calls the search filter on its own, without a view.
 */
#include "ui/host_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <string>
#include <vector>

#include "support/raw_db.h"
#include "ui/headless_view.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Rect;
using toolkit::Vec2;

// The main view over a data directory holding the local terminal and four saved hosts, in the
// order A, B, C, D. Hosts log in to a closed port, so opening one starts a session that fails
// at once and never reaches the network.
class HostList : public HeadlessView {
 protected:
  void SetUp() override {
    HeadlessView::SetUp();
    for (const char* name : {"A", "B", "C", "D"}) {
      addHost(name, "127.0.0.1");
    }
    driver.Step();
    driver.Step();
  }

  void addHost(const std::string& name, const std::string& address,
               const std::string& user = "root", std::int64_t port = 1) {
    // The list already holds the local terminal, and each save is followed by a reload, so A to D
    // get the sort orders 10, 20, 30 and 40. The row id follows from the name: host A is found as
    // host-wrap-id-A.
    model::Host h;
    h.ID = "id-" + name;
    h.Name = name;
    h.Address = address;
    h.Port = port;
    h.Username = user;
    h.AuthType = std::string(model::auth_type::Password);
    h.SortOrder = static_cast<std::int64_t>(app->Hosts.size()) * 10;
    ASSERT_TRUE(app->Store->SaveHost(h));
    ASSERT_TRUE(app->ReloadData());
  }

  // Relies on the local terminal being first in the app's list.
  std::string localID() const { return app->Hosts.front()->ID; }

  // The saved hosts other than the local terminal, by their stored order.
  std::vector<std::string> storedOrder() {
    testing::RawDb db(home.DataDir() / "corvane.db");
    return db.Rows(
        "SELECT name FROM hosts WHERE auth_type != 'local' ORDER BY sort_order, created_at");
  }

  // Listed by name rather than by position, so a write that renumbers the hosts but keeps their
  // order still shows up; storedOrder would miss it.
  std::vector<std::string> storedSortOrders() {
    testing::RawDb db(home.DataDir() / "corvane.db");
    return db.Rows("SELECT sort_order FROM hosts WHERE auth_type != 'local' ORDER BY name");
  }

  // A missing row is recorded as a failure and yields an empty rectangle, since a function that
  // returns a value cannot use ASSERT. Use listed() where absence is a valid outcome.
  Rect row(const std::string& id) {
    auto r = driver.Find("host-wrap-" + id);
    EXPECT_TRUE(r.has_value()) << id;
    return r.value_or(Rect{});
  }
  bool listed(const std::string& id) { return driver.Find("host-wrap-" + id).has_value(); }

  // A drag from the middle of one row to a point `dy` below the top of another.
  void dragRow(const std::string& from, const std::string& onto, float dy) {
    // Both rows are located before the mouse goes down, so the drop point refers to the layout as
    // it was before the drag.
    const Rect target = row(onto);
    driver.Drag(row(from).Center(), {target.Center().x, target.min.y + dy});
    driver.Settle();
  }

  void search(std::string_view text) {
    // The click gives the field the keyboard; the typed text would otherwise go elsewhere.
    ASSERT_TRUE(driver.ClickOn("host-search"));
    driver.Type(text);
    driver.Settle();
  }

  // Hovers a row long enough for its hover controls and returns which of them show.
  void hover(const std::string& id) {
    driver.MoveMouse(row(id).Center());
    driver.Step();
  }

  // Opens a row's menu and chooses an item; the row's own button may read the same.
  bool choose(const std::string& id, const std::string& label) {
    // Hovering first brings up the row's own button, so it is among the texts noted before the
    // menu opens. Whatever carries the label at a new place afterwards must be the menu item.
    hover(id);
    const std::vector<Rect> before = driver.FindTexts(label);
    driver.RightClick(row(id).Center());
    std::vector<Rect> items = driver.FindTexts(label);
    std::erase_if(items, [&](Rect r) { return std::ranges::find(before, r) != before.end(); });
    if (items.empty()) {
      return false;
    }
    driver.Click(items.front().Center());
    return true;
  }

  // An item counts as disabled when it is painted in the muted text color. A missing item also
  // gives false, so check that it exists where the difference matters.
  bool menuItemEnabled(const std::string& label) {
    auto item = driver.FindText(label);
    return item.has_value() && !driver.Paints(*item, view->theme.TextMuted);
  }
};

TEST_F(HostList, DroppingOnARowsUpperOrLowerHalfPlacesTheHostBeforeOrAfterIt) {
  struct Case {
    std::string dragged;
    std::string onto;
    float dy;  // from the target row's top: its upper half is 0 to 19
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"A", "C", 30, {"B", "C", "A", "D"}},  // lower half: after
      {"D", "B", 5, {"A", "D", "B", "C"}},   // upper half: before
      {"D", "A", 30, {"A", "D", "B", "C"}},  // onto the first: after it
      {"A", "D", 30, {"B", "C", "D", "A"}},  // onto the last: the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dragged + " onto " + c.onto);
    // The dragged host is taken out first and then placed beside the target: A dropped on C's
    // lower half leaves B, C, D and goes in after C, giving B, C, A, D.
    dragRow("id-" + c.dragged, "id-" + c.onto, c.dy);
    EXPECT_EQ(storedOrder(), c.order);
    EXPECT_TRUE(view->hostList.hostListError.empty());
    EXPECT_FALSE(view->hostList.hostDragActive);
    // Back to A, B, C, D for the next case.
    ASSERT_TRUE(app->ReorderHosts({"id-A", "id-B", "id-C", "id-D"}));
    // The restored order has to be laid out and its slide finished, or the next case would measure
    // rows that are still moving.
    driver.Step();
    driver.Settle();
  }
}

// Each of these drops resolves to A, B, C, D again. The sort orders are compared instead of the
// names because a needless save could renumber the hosts without changing their order.
TEST_F(HostList, ADropThatChangesNothingSavesNothing) {
  const std::vector<std::string> before = storedSortOrders();
  dragRow("id-B", "id-B", 30);  // onto itself
  dragRow("id-A", "id-B", 5);   // before its own successor
  dragRow("id-B", "id-A", 30);  // after its own predecessor
  EXPECT_EQ(storedSortOrders(), before) << "the order was never written";
}

TEST_F(HostList, AMovedRowSlidesToItsNewPlace) {
  const float fromY = row("id-A").min.y;
  const Rect target = row("id-C");
  // Uses the driver directly because dragRow settles at the end, which would finish the slide
  // before it could be observed.
  driver.Drag(row("id-A").Center(), {target.Center().x, target.min.y + 30});
  // The order becomes B, C, A, D, so A ends in the third place, exactly where C was.
  const float toY = target.min.y;
  driver.Step();  // the move starts here
  driver.Step(0.1);
  const float between = row("id-A").min.y;
  // The margin of 2 at both ends rules out a row that has not started moving or has already jumped
  // to its place.
  EXPECT_GT(between, fromY + 2);
  EXPECT_LT(between, toY - 2);
  driver.Settle();
  EXPECT_FLOAT_EQ(row("id-A").min.y, toY);
  // Once the row has arrived the view must stop asking for frames, or it would keep redrawing
  // while idle.
  EXPECT_FALSE(driver.FrameRequested());
}

TEST_F(HostList, ADragShowsTheAccentBarOnTheHalfItIsOver) {
  const Rect target = row("id-C");
  driver.HoldMouse(row("id-A").Center());
  driver.MoveMouse({target.Center().x, target.min.y + 30});
  driver.MoveMouse({target.Center().x, target.min.y + 31});
  // The bars are 2 high, inset by 10 at each side, and lie along the inside edges of the target
  // row.
  const Rect bottomBar{{target.min.x + 10, target.max.y - 2}, {target.max.x - 10, target.max.y}};
  const Rect topBar{{target.min.x + 10, target.min.y}, {target.max.x - 10, target.min.y + 2}};
  EXPECT_TRUE(view->hostList.hostDragActive);
  EXPECT_TRUE(driver.Paints(bottomBar, view->theme.Accent));
  EXPECT_FALSE(driver.Paints(topBar, view->theme.Accent));
  EXPECT_FALSE(driver.Find("host-connect-id-C")) << "no connect button while dragging";
  // Still the same drag: crossing into the upper half moves the bar to the top, and the release
  // there puts A before C.
  driver.MoveMouse({target.Center().x, target.min.y + 5});
  EXPECT_TRUE(driver.Paints(topBar, view->theme.Accent));
  driver.ReleaseMouse();
  driver.Settle();
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"B", "A", "C", "D"}));
}

TEST_F(HostList, ChangingTheViewDuringADragVoidsTheDrop) {
  const Rect target = row("id-C");
  driver.HoldMouse(row("id-A").Center());
  driver.MoveMouse({target.Center().x, target.min.y + 28});
  driver.MoveMouse({target.Center().x, target.min.y + 30});
  // Remembered in mid-drag; the view must raise this number when it notices that the list under
  // the pointer has changed.
  const std::uint64_t generation = view->hostList.hostDragGeneration;
  // A blank search lists the same hosts with the same drop zones, but the view changed.
  view->hostList.searchQuery = " ";
  driver.Step();
  EXPECT_GT(view->hostList.hostDragGeneration, generation);
  EXPECT_FALSE(view->hostList.hostDragActive);
  // Without the cancellation, this release on C's lower half would have stored B, C, A, D.
  driver.ReleaseMouse();
  driver.Settle();
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(HostList, ASearchListsHostsByNameAddressOrPortInAnyCase) {
  addHost("ÄBC 生产网关", "10.9.0.1", "root", 2222);
  addHost("数据库", "DB.Example.COM");
  addHost("web", "10.2.0.1", "äbc-user");
  addHost("ΣΊΣΥΦΟΣ", "10.3.0.1");
  // The expected ids follow the order of the app's list, because the loop below collects the
  // visible rows in that order.
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"äbc", {"id-ÄBC 生产网关"}},  // not "web", whose user name alone matches
      {"ÄBC", {"id-ÄBC 生产网关"}},
      {"生产", {"id-ÄBC 生产网关"}},
      {"db.example", {"id-数据库"}},
      {"σίσυφος", {"id-ΣΊΣΥΦΟΣ"}},  // the final sigma of full case mapping
      {"  WEB\u3000", {"id-web"}},  // blanks trimmed, the ideographic one too
      {"127.0.0", {"id-A", "id-B", "id-C", "id-D"}},
      {"2222", {"id-ÄBC 生产网关"}},
      {"10.9.0.1:2222", {"id-ÄBC 生产网关"}},
      {"127.0.0.1:1", {"id-A", "id-B", "id-C", "id-D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    view->hostList.searchQuery = c.query;
    driver.Step();
    std::vector<std::string> shown;
    // Asks for each known host whether its row exists, so this checks which hosts are listed and
    // not where they stand on screen.
    for (const auto& host : app->Hosts) {
      if (listed(host->ID)) {
        shown.push_back(host->ID);
      }
    }
    EXPECT_EQ(shown, c.ids);
    EXPECT_FALSE(driver.FindText("未找到匹配主机"));
  }
  // Neither query may match anything, so the notice for an empty result has to appear.
  for (std::string_view query : {"root@", "localhost:0"}) {
    view->hostList.searchQuery = query;
    driver.Step();
    EXPECT_TRUE(driver.FindText("未找到匹配主机"))
        << query << ": user names are not searched, the local terminal has no port";
  }
}

TEST_F(HostList, WhileSearchingRowsCannotBeMovedByDragOrMenu) {
  // All four saved hosts match this text, so both rows of the drag below are present and only the
  // search can be what stops it.
  search("127.0");
  hover("id-B");
  // The connect button proves that the hover took effect, which gives the missing grip its
  // meaning.
  EXPECT_TRUE(driver.Find("host-connect-id-B"));
  EXPECT_FALSE(driver.Find("host-grip-id-B"));
  EXPECT_FALSE(driver.Find("host-drop-before-id-C"));
  EXPECT_FALSE(driver.Find("host-drop-after-id-C"));
  dragRow("id-A", "id-C", 30);
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"A", "B", "C", "D"}));

  driver.RightClick(row("id-B").Center());
  // Finding the delete item shows that the menu is open, so the absence of the two move items is
  // not just a menu that failed to appear.
  EXPECT_TRUE(driver.FindText("删除主机"));
  EXPECT_FALSE(driver.FindText("上移"));
  EXPECT_FALSE(driver.FindText("下移"));
}

TEST_F(HostList, TheLocalHostIsPinnedAndCannotBeDraggedOrDeleted) {
  const std::string local = localID();
  EXPECT_TRUE(driver.Find("host-pin-" + local));
  EXPECT_TRUE(driver.FindText("本地终端"));
  EXPECT_FALSE(driver.Find("host-drop-before-" + local));
  hover(local);
  EXPECT_FALSE(driver.Find("host-grip-" + local));
  // The counterpart: an ordinary row does show a grip on hover, so its absence on the local row is
  // a property of that row.
  hover("id-A");
  EXPECT_TRUE(driver.Find("host-grip-id-A"));

  dragRow(local, "id-B", 30);
  EXPECT_EQ(app->Hosts.front()->ID, local);
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"A", "B", "C", "D"}));

  driver.RightClick(row(local).Center());
  EXPECT_FALSE(driver.FindText("上移"));
  // Presence is asserted first because menuItemEnabled is also false for an item that is not
  // there.
  ASSERT_TRUE(driver.FindText("删除主机"));
  EXPECT_FALSE(menuItemEnabled("删除主机"));
  // Clicking the disabled item must do nothing: the local terminal and the four saved hosts make
  // 5.
  driver.ClickText("删除主机");
  EXPECT_EQ(app->Hosts.size(), 5u);
}

TEST_F(HostList, TheMenuMovesAndEditsHosts) {
  driver.RightClick(row("id-A").Center());
  // The local terminal stands above A, but it is pinned, so A has nowhere to go up.
  EXPECT_FALSE(menuItemEnabled("上移")) << "the first movable host";
  EXPECT_TRUE(menuItemEnabled("下移"));
  ASSERT_TRUE(driver.ClickText("下移"));
  driver.Settle();
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"B", "A", "C", "D"}));

  driver.RightClick(row("id-D").Center());
  EXPECT_FALSE(menuItemEnabled("下移")) << "the last movable host";
  ASSERT_TRUE(driver.ClickText("上移"));
  driver.Settle();
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"B", "A", "D", "C"}));

  driver.RightClick(row("id-A").Center());
  ASSERT_TRUE(driver.ClickText("编辑"));
  EXPECT_TRUE(view->hostForm.modalOpen);
  EXPECT_EQ(view->hostForm.formID, "id-A") << "the form edits the host it was opened on";
  // Closes the form by its flag, without saving or cancelling through its buttons.
  view->hostForm.modalOpen = false;
  driver.Settle();
}

TEST_F(HostList, DeletingAHostAsksFirstAndOnlyTheDeleteAnswerDeletes) {
  struct Case {
    std::string name;
    // Either the index of the pressed button, 0 for delete and 1 for cancel, or the reason why no
    // box could be shown.
    std::expected<int, std::string> answer;
    std::vector<std::string> left;
  };
  // The deleting case has to come last, since each case opens the menu on A.
  const Case cases[] = {
      {"取消", 1, {"A", "B", "C", "D"}},
      {"box not shown", std::unexpected("no display"), {"A", "B", "C", "D"}},
      {"删除", 0, {"B", "C", "D"}},
  };
  size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.AnswerMessageBoxes([&](const toolkit::MessageBox&) { return c.answer; });
    ASSERT_TRUE(choose("id-A", "删除主机"));
    driver.Settle();
    // The driver keeps the boxes of earlier cases, so the count must rise by exactly one per
    // deletion: 1, 2, 3.
    ASSERT_EQ(driver.MessageBoxesShown().size(), ++asked);
    const toolkit::MessageBox& box = driver.MessageBoxesShown().back();
    EXPECT_EQ(box.message, "删除 A？");
    EXPECT_EQ(box.detail, "此操作无法撤销。");
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"删除", "取消"}));
    EXPECT_EQ(box.cancelButton, 1);
    EXPECT_EQ(storedOrder(), c.left);
    // A's row should be listed exactly when A heads the names that are left.
    EXPECT_EQ(listed("id-A"), c.left.front() == "A");
  }
}

TEST_F(HostList, AFailedDeleteShowsItsReasonAndKeepsTheHost) {
  {
    // The trigger lives in the database file, so the app's own delete runs into it and gets a
    // genuine SQLite error. The block ends this extra connection's object before the app writes.
    testing::RawDb db(home.DataDir() / "corvane.db");
    db.Exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON hosts "
        "BEGIN SELECT RAISE(ABORT, 'disk refused'); END");
  }
  // Answers with the delete button, so the failure can only come from the database.
  driver.AnswerMessageBoxes([](const toolkit::MessageBox&) { return 0; });
  ASSERT_TRUE(choose("id-A", "删除主机"));
  driver.Settle();
  const std::string& error = view->hostList.hostListError;
  EXPECT_TRUE(error.starts_with("主机删除失败：")) << error;
  EXPECT_NE(error.find("disk refused"), std::string::npos) << error;
  EXPECT_TRUE(driver.Find("host-list-error"));
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_TRUE(listed("id-A"));
}

TEST_F(HostList, AFailedSaveShowsItsReasonUntilTheNextReorder) {
  {
    testing::RawDb db(home.DataDir() / "corvane.db");
    // Limited to sort_order, the column a reorder writes, so that saving a new order is what gets
    // refused.
    db.Exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF sort_order ON hosts "
        "BEGIN SELECT RAISE(ABORT, 'disk refused'); END");
  }
  dragRow("id-A", "id-C", 30);
  // A reference to the live field, not a copy.
  const std::string& error = view->hostList.hostListError;
  EXPECT_TRUE(error.starts_with("主机排序保存失败：")) << error;
  EXPECT_NE(error.find("disk refused"), std::string::npos) << error;
  EXPECT_TRUE(driver.Find("host-list-error"));
  EXPECT_EQ(storedOrder(), (std::vector<std::string>{"A", "B", "C", "D"}));

  {
    testing::RawDb db(home.DataDir() / "corvane.db");
    db.Exec("DROP TRIGGER refuse");
  }
  // The same drag again, now that the trigger is gone: a successful save must clear both the text
  // and its row on screen.
  dragRow("id-A", "id-C", 30);
  EXPECT_TRUE(view->hostList.hostListError.empty());
  EXPECT_FALSE(driver.Find("host-list-error"));
}

TEST_F(HostList, RowsOpenTheirHostByDoubleClickConnectButtonAndMenu) {
  driver.DoubleClick(row("id-A").Center());
  // One tab exists from the start, so the first opened host makes two.
  ASSERT_EQ(view->tabs.size(), 2u);
  driver.DoubleClick(row("id-A").Center());
  EXPECT_EQ(view->tabs.size(), 2u) << "a double click activates the open tab";

  hover("id-A");
  ASSERT_TRUE(driver.Find("host-connect-id-A"));
  // Both clicks of the pair land on the button and open a tab each, taking the count from 2 to 4.
  // Had the row also handled the double click, it would have activated A's existing tab instead of
  // leaving the newest, index 3, active.
  driver.DoubleClick(driver.Find("host-connect-id-A")->Center());
  EXPECT_EQ(view->tabs.size(), 4u) << "the connect button always opens a new one";
  EXPECT_EQ(view->activeTabIndex, 3) << "and the row's double click does not step in";

  // B has no open tab yet, so its menu offers a plain connect instead of switching or opening
  // another.
  driver.RightClick(row("id-B").Center());
  EXPECT_FALSE(driver.FindText("切换到终端"));
  EXPECT_FALSE(driver.FindText("新建连接"));
  driver.Press(toolkit::Key::Escape);
  ASSERT_TRUE(choose("id-B", "连接"));
  ASSERT_EQ(view->tabs.size(), 5u);
  EXPECT_EQ(view->tabs[4].Session->Host->ID, "id-B");

  // Leaves A's tabs first, so that the switch is visible. A holds tabs 1, 2 and 3 by now, and the
  // first of them is chosen.
  view->switchActivePaneToTab(0);
  ASSERT_TRUE(choose("id-A", "切换到终端"));
  EXPECT_EQ(view->activeTabIndex, 1);
  ASSERT_TRUE(choose("id-A", "新建连接"));
  EXPECT_EQ(view->tabs.size(), 6u);
}

TEST(HostFilter, ListsAThousandHostsInOrderAndFollowsRenames) {
  std::vector<std::shared_ptr<model::Host>> hosts;
  for (int i = 0; i < 1000; ++i) {
    auto h = std::make_shared<model::Host>();
    h->Name = "Host-" + std::to_string(i);
    // Dividing by 250 keeps each address part in range: host 999 gets 10.0.3.249.
    h->Address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    hosts.push_back(h);
  }
  HostFilter filter;
  EXPECT_EQ(filter.Listed(hosts, "").size(), 1000u);
  EXPECT_EQ(filter.Listed(hosts, "HOST-99").size(), 11u);  // 99 and 990 to 999
  // The name changes inside the shared host while the list keeps the same pointers and length, so
  // the filter has to notice the new text itself.
  hosts[5]->Name = "Renamed";
  EXPECT_EQ(filter.Listed(hosts, "renamed").size(), 1u) << "a changed name is folded again";
  // Removing the first host shifts every other one down a place. A filter that matched remembered
  // names to hosts by position alone would now return the wrong one.
  hosts.erase(hosts.begin());
  EXPECT_EQ(filter.Listed(hosts, "host-999").front(), hosts.back());
}

}  // namespace
}  // namespace corvane::ui
