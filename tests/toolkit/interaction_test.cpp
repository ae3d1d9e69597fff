/*
 * Plays pointer and keyboard input into small frames and checks what elements, tooltips, menus and
 * modal dialogs make of it. A FrameDriver holds the content function, which runs again for each
 * frame and reports into variables of the test. Content is built once with Step before the first
 * gesture, so that there are elements for the pointer to hit. Menus and dialogs get a further Step
 * after a gesture before the tests look for them or for their absence.
 */
#include <gtest/gtest.h>

#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"

namespace corvane::toolkit {
namespace {

// What the elements under test reported, counted over every frame.
struct Seen {
  int clicks = 0;
  int doubleClicks = 0;
  int rightClicks = 0;
  int innerClicks = 0;
  // Overwritten by every build, unlike the counters, so it tells the state of the latest one.
  bool hovered = false;
};

Style button(std::string_view key, float w, float h) {
  Style s;
  s.key = key;
  s.width = w;
  s.height = h;
  s.clickable = true;
  return s;
}

class Interaction : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.SetContent([this](Frame& f) {
      Column(f, {}, [&](const Element&) {
        Element outer = Row(f, button("outer", 200, 60), [&](const Element&) {
          // The spacer fills x from 0 to 100, which puts the inner button at 100 to 150 and 0 to
          // 30. A pointer at 20,20 therefore meets only the outer row, and one at 120,10 meets
          // both.
          Style pad;
          pad.width = 100;
          Box(f, pad);
          if (Row(f, button("inner", 50, 30), [](const Element&) {}).Clicked) {
            seen.innerClicks++;
          }
        });
        // Adds one for each build that reports the click, so a click reported in two builds would
        // be counted twice and fail the tests.
        seen.clicks += outer.Clicked;
        seen.doubleClicks += outer.DoubleClicked;
        seen.rightClicks += outer.RightClicked;
        seen.hovered = outer.Hovered;
        Tooltip(f, outer, "tip");
      });
    });
    driver.Step();
  }

  FrameDriver driver{{400, 300}};
  Seen seen;
};

TEST_F(Interaction, GesturesReachTheElementUnderThePointer) {
  driver.Click({20, 20});
  EXPECT_EQ(seen.clicks, 1);
  driver.DoubleClick({20, 20});
  EXPECT_EQ(seen.doubleClicks, 1);
  driver.RightClick({20, 20});
  EXPECT_EQ(seen.rightClicks, 1);
  driver.Click({300, 200});
  // One from the single click and two from the double click, whose presses count as clicks too.
  // The right click adds none.
  EXPECT_EQ(seen.clicks, 3) << "clicks outside count nowhere";
}

TEST_F(Interaction, AClickOnANestedElementIsNotAClickOnItsParent) {
  driver.Click({120, 10});
  EXPECT_EQ(seen.innerClicks, 1);
  EXPECT_EQ(seen.clicks, 0);
  EXPECT_TRUE(seen.hovered) << "the parent stays hovered under its child";
}

TEST_F(Interaction, TooltipWaitsForTheDelayAndGoesWithThePointer) {
  driver.MoveMouse({20, 20});
  // The two waits bracket the delay: no tip after 0.3 s, a tip by 0.6 s.
  driver.Wait(0.3);
  EXPECT_FALSE(driver.FindText("tip"));
  driver.Wait(0.3);
  EXPECT_TRUE(driver.FindText("tip")) << "the hovered frame asked for a frame at the delay";
  driver.MoveMouse({300, 200});
  EXPECT_FALSE(driver.FindText("tip"));
}

TEST(Menus, ContextMenuOpensAtTheRightClickAndClosesOnChoice) {
  FrameDriver driver({400, 300});
  std::string chosen;
  driver.SetContent([&](Frame& f) {
    Column(f, {}, [&](const Element&) {
      Element target = Row(f, button("target", 100, 40), [](const Element&) {});
      // The menu is tied to the element that Row returned, so it has to be declared after that row
      // in the same build.
      ContextMenu(f, target, [&](const Element&) {
        if (MenuItem(f, "复制", {.key = "copy"})) {
          chosen = "copy";
        }
        MenuSeparator(f);
        if (MenuItem(f, "删除", {.danger = true, .key = "delete"})) {
          chosen = "delete";
        }
      });
    });
  });
  driver.Step();
  EXPECT_FALSE(driver.FindText("复制"));
  driver.RightClick({50, 20});
  driver.Step();
  ASSERT_TRUE(driver.Find("delete"));
  // The separator stands between the two items, so the second starts strictly below the end of the
  // first.
  EXPECT_GT(driver.Find("delete")->min.y, driver.Find("copy")->max.y);
  driver.ClickOn("delete");
  driver.Step();
  EXPECT_EQ(chosen, "delete");
  EXPECT_FALSE(driver.FindText("复制"));
}

TEST(Menus, ClickMenuOpensBelowItsElement) {
  FrameDriver driver({400, 300});
  driver.SetContent([&](Frame& f) {
    Column(f, {}, [&](const Element&) {
      Element anchor = Row(f, button("anchor", 100, 40), [](const Element&) {});
      ClickMenu(f, anchor, [&](const Element&) { MenuItem(f, "新建", {.key = "item"}); });
    });
  });
  driver.Step();
  driver.ClickOn("anchor");
  driver.Step();
  ASSERT_TRUE(driver.Find("item"));
  // The anchor is 40 high and sits at the top of the window, so anything past 40 is below it.
  EXPECT_GT(driver.Find("item")->min.y, 40);
  driver.Press(Key::Escape);
  driver.Step();
  EXPECT_FALSE(driver.Find("item")) << "Escape closes the menu";
}

class ModalDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.SetContent([this](Frame& f) {
      Style dialog;
      dialog.key = "dialog";
      dialog.width = 200;
      dialog.height = 100;
      dialog.background = Color::Hex(0xFFFFFF);
      Column(f, {}, [&](const Element&) {
        // The dialog reads the flag and also clears it when dismissed, so the caller's variable is
        // the one record of whether it is open.
        Modal(f, open, dialog, [&](const Element&) { Text(f, "内容"); });
      });
    });
    driver.Step();
  }
  bool Shown() { return driver.FindText("内容").has_value(); }

  FrameDriver driver{{600, 400}};
  bool open = true;
};

TEST_F(ModalDialog, ShowsCentredWhileItsFlagIsSet) {
  driver.Step();
  ASSERT_TRUE(Shown());
  // Half of the 600 by 400 window. The 200 by 100 dialog then covers 200 to 400 and 150 to 250,
  // which makes 300,200 a click inside and 20,20 one outside in the next test.
  EXPECT_EQ(driver.Find("dialog")->Center(), (Vec2{300, 200}));
  open = false;
  driver.Step();
  driver.Step();
  EXPECT_FALSE(Shown());
}

TEST_F(ModalDialog, EscapeAndAClickOutsideDismissItAndClearTheFlag) {
  driver.Step();
  driver.Click({300, 200});
  EXPECT_TRUE(open) << "a click inside keeps it";
  driver.Press(Key::Escape);
  EXPECT_FALSE(open);
  driver.Step();
  EXPECT_FALSE(Shown());

  // Setting the flag again has to be enough to reopen the dialog after a dismissal.
  open = true;
  driver.Step();
  driver.Step();
  ASSERT_TRUE(Shown());
  driver.Click({20, 20});
  EXPECT_FALSE(open);
}

}  // namespace
}  // namespace corvane::toolkit
