/*
 * Builds small element trees in a FrameDriver and compares the rectangles found by key with
 * positions worked out by hand. RowLayout wraps its children in a fixed 400 by 100 row and covers
 * growing, aligning, shrinking and sizing by content. SideScrolling keeps a SideScroll that both
 * the test and the row change, so a change by the test shows in the layout after the next Step.
 * The last tests cover vertical scrolling and a column that builds only the rows near the view.
 */
#include "toolkit/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/frame_driver.h"
#include "toolkit/text.h"

namespace corvane::toolkit {
namespace {

Style fixed(std::string_view key, float w, float h) {
  Style s;
  s.key = key;
  s.width = w;
  s.height = h;
  return s;
}

// Builds a frame with a row of the given style inside a 400 by 100 box, then checks its children.
class RowLayout : public ::testing::Test {
 protected:
  // The children and the row style are captured by value because the driver keeps the content
  // function and calls it again in later steps, after Build has returned. Key, width and height of
  // the given style are overwritten.
  void Build(std::function<void(Frame&)> children, Style row = {}) {
    row.key = "row";
    row.width = 400;
    row.height = 100;
    driver.SetContent([children, row](Frame& f) {
      Column(f, {}, [&](const Element&) { Row(f, row, [&](const Element&) { children(f); }); });
    });
    driver.Step();
  }
  // An unknown key gives a zero rectangle, so a check for a real size fails instead of reading an
  // empty optional.
  Rect At(std::string_view key) { return driver.Find(key).value_or(Rect{}); }

  FrameDriver driver{{800, 600}};
};

TEST_F(RowLayout, SpareSpaceGoesToGrowingChildrenByWeightAfterGapsAndPadding) {
  Style row;
  row.padding = Edges::Symmetric(0, 10);
  row.gap = 5;
  Build(
      [](Frame& f) {
        Box(f, fixed("a", 50, 20));
        Style one = fixed("b", kAuto, 20);
        one.grow = 1;
        Box(f, one);
        Style two = fixed("c", kAuto, 20);
        two.grow = 2;
        Box(f, two);
      },
      row);
  // 400 - 2*10 padding - 2*5 gaps - 50 fixed = 320 spare, split 1:2.
  EXPECT_FLOAT_EQ(At("a").min.x, 10);
  EXPECT_FLOAT_EQ(At("a").Width(), 50);
  // Padding 10, the fixed 50 and one gap of 5 make 65. The first growing box is about 106.7 wide,
  // so the second starts near 176.7 and, at about 213.3 wide, ends at 390, just before the right
  // padding.
  EXPECT_NEAR(At("b").min.x, 65, 0.5f);
  EXPECT_NEAR(At("b").Width(), 320.0f / 3, 0.5f);
  EXPECT_NEAR(At("c").Width(), 640.0f / 3, 0.5f);
  EXPECT_NEAR(At("c").max.x, 390, 0.5f);
}

TEST_F(RowLayout, AlignmentAndJustificationPlaceChildrenWithinTheRow) {
  struct Case {
    Align align;
    Justify justify;
    Vec2 origin;
    float height;
  };
  // For the 100 by 20 child, centring leaves (400 - 100) / 2 = 150 and (100 - 20) / 2 = 40; at the
  // end it is 300 and 80.
  const Case cases[] = {
      {Align::Start, Justify::Start, {0, 0}, 20},
      {Align::Center, Justify::Center, {150, 40}, 20},
      {Align::End, Justify::End, {300, 80}, 20},
      {Align::Stretch, Justify::Start, {0, 0}, 100},
  };
  for (const auto& c : cases) {
    Style row;
    row.align = c.align;
    row.justify = c.justify;
    // Stretching is tested with an automatic height, so that the row decides it and gives the
    // child its full 100.
    Style child = fixed("a", 100, c.align == Align::Stretch ? kAuto : 20);
    Build([child](Frame& f) { Box(f, child); }, row);
    EXPECT_EQ(At("a").min, c.origin) << static_cast<int>(c.align);
    EXPECT_FLOAT_EQ(At("a").Height(), c.height) << static_cast<int>(c.align);
  }
}

TEST_F(RowLayout, ContentSizedContainersAreRightInTheFirstFrame) {
  // A column whose size comes from rows of boxes nested inside it: the first frame shown already
  // places everything, without a frame of wrong positions.
  Build([](Frame& f) {
    Style outer;
    outer.key = "outer";
    outer.padding = Edges::All(4);
    outer.gap = 2;
    Column(f, outer, [&](const Element&) {
      Row(f, {}, [&](const Element&) { Box(f, fixed("x", 30, 10)); });
      Row(f, {}, [&](const Element&) { Box(f, fixed("y", 60, 10)); });
    });
    Box(f, fixed("after", 10, 10));
  });
  // The wider inner row sets the width: 60 + 2*4 = 68. The height is 10 + 2 + 10 + 2*4 = 30, and
  // the second row starts at 4 + 10 + 2 = 16.
  EXPECT_FLOAT_EQ(At("outer").Width(), 68);
  EXPECT_FLOAT_EQ(At("outer").Height(), 30);
  EXPECT_FLOAT_EQ(At("y").min.y, 16);
  EXPECT_FLOAT_EQ(At("after").min.x, 68);
}

TEST_F(RowLayout, OnlyShrinkableChildrenGiveUpSpaceAndLongTextEndsInAnEllipsis) {
  Build([](Frame& f) {
    Box(f, fixed("fixed", 300, 20));
    Text(f, std::string(200, 'x'), {.shrink = true, .key = "text"});
  });
  EXPECT_FLOAT_EQ(At("fixed").Width(), 300);
  // The fixed box does not shrink, so the text gets what is left of the row: 400 - 300 = 100.
  EXPECT_NEAR(At("text").Width(), 100, 0.5f);
  EXPECT_FLOAT_EQ(At("text").max.x, 400);
  std::string shown = driver.Texts().back();
  EXPECT_LT(shown.size(), 200u);
  EXPECT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;
}

TEST_F(RowLayout, AContentSizedRowStopsAtItsMaximumWidthAndItsTextGivesWay) {
  Build([](Frame& f) {
    Style capped;
    capped.key = "capped";
    capped.maxWidth = 120;
    capped.padding = Edges::Symmetric(0, 10);
    Row(f, capped,
        [&](const Element&) { Text(f, std::string(80, 'x'), {.shrink = true, .key = "title"}); });
    Box(f, fixed("after", 20, 20));
  });
  driver.Step();
  EXPECT_FLOAT_EQ(At("capped").Width(), 120);
  // The limit of 120 includes the padding, which leaves 120 - 2*10 = 100 for the title.
  EXPECT_NEAR(At("title").Width(), 100, 0.5f);
  EXPECT_FLOAT_EQ(At("after").min.x, 120);
}

TEST_F(RowLayout, AStretchedRowIsNoWiderThanItsColumnSoItsChildrenGiveWay) {
  Build([](Frame& f) {
    Style column;
    column.width = 200;
    column.align = Align::Stretch;
    Column(f, column, [&](const Element&) {
      Style inner;
      inner.key = "inner";
      Row(f, inner, [&](const Element&) {
        Box(f, fixed("icon", 50, 20));
        Text(f, std::string(100, 'x'), {.shrink = true, .key = "title"});
      });
      Style floor;
      floor.key = "floor";
      // Wider than the column's 200 and narrower than the 300 wide child, so the expected 260 can
      // come only from the minimum: it beats the column's width, and the content does not push the
      // row further.
      floor.minWidth = 260;
      Row(f, floor, [&](const Element&) { Box(f, fixed("wide", 300, 20)); });
    });
  });
  driver.Step();
  EXPECT_FLOAT_EQ(At("inner").Width(), 200);
  // The icon keeps its 50, so the title has 150 and ends at the column's edge.
  EXPECT_NEAR(At("title").max.x, 200, 0.5f);
  EXPECT_FLOAT_EQ(At("floor").Width(), 260) << "a minimum width still holds";
}

// A 300 wide row of ten shrinkable 100 wide boxes that shrink to 60 at the least.
class SideScrolling : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.SetContent([this](Frame& f) {
      Column(f, {}, [&](const Element&) {
        Style row;
        row.key = "row";
        row.width = 300;
        row.height = 40;
        row.gap = 10;
        ScrollRow(f, row, scroll, [&](const Element&) {
          for (int i = 0; i < 10; ++i) {
            std::string key = "box" + std::to_string(i);
            Style box = fixed(key, 100, 20);
            box.shrink = true;
            box.minWidth = 60;
            const Element el = Box(f, box);
            // A true result means the child is not settled in view yet, so the request stays and
            // is repeated in the next build. Only a false result clears it.
            if (i == reveal && !scroll.Reveal(el.Bounds)) {
              reveal = -1;
            }
          }
        });
      });
    });
    driver.Step();
  }
  Rect At(int i) { return driver.Find("box" + std::to_string(i)).value_or(Rect{}); }

  FrameDriver driver{{800, 600}};
  SideScroll scroll;
  int reveal = -1;
};

TEST_F(SideScrolling, ChildrenShrinkToTheirMinimumThenScrollWithinTheirEnds) {
  EXPECT_FLOAT_EQ(At(0).Width(), 60);
  // Ten boxes at their minimum and nine gaps make 690. With a view of 300, the offset can run from
  // 0 to 390.
  EXPECT_FLOAT_EQ(scroll.content, 10 * 60 + 9 * 10);
  EXPECT_FLOAT_EQ(scroll.view, 300);
  EXPECT_TRUE(scroll.Overflows());
  // With 400 more room there would be 700 for the 690 of content, so nothing would overflow.
  EXPECT_FALSE(scroll.Overflows(400));
  EXPECT_TRUE(scroll.AtStart());

  driver.Scroll({150, 20}, 1);
  EXPECT_LT(At(0).min.x, 0) << "the wheel moves the children";
  EXPECT_FALSE(scroll.AtStart());
  // The pointer is at x 500, outside the 300 wide row, so this turn of the wheel must leave the
  // offset alone.
  driver.Scroll({500, 20}, 1);
  const float offset = scroll.offset;
  EXPECT_EQ(offset, -At(0).min.x) << "the wheel elsewhere does not";

  // Far beyond the range on purpose: the offset has to be back within its limits once the next
  // frame is built.
  scroll.ScrollBy(10000);
  driver.Step();
  EXPECT_TRUE(scroll.AtEnd());
  EXPECT_FLOAT_EQ(At(9).max.x, 300) << "no further than the last child";
  scroll.ScrollBy(-10000);
  driver.Step();
  EXPECT_FLOAT_EQ(At(0).min.x, 0);
}

TEST_F(SideScrolling, RevealMovesTheLeastThatShowsAChild) {
  struct Case {
    float from;
    int child;
    float to;
  };
  // Child i starts at i * 70, its 60 plus a gap of 10. Child 6 ends at 480, so the offset becomes
  // 480 - 300 = 180. Child 2 starts at 140, left of a view that begins at 390, so the offset drops
  // to 140. Child 3 covers 210 to 270, inside the view from 140 to 440, and the offset stays.
  const Case cases[] = {
      {0, 6, 6 * 70 + 60 - 300},  // to the right: its right edge at the view's
      {390, 2, 140},              // to the left: its left edge at the view's
      {140, 3, 140},              // in view already: nothing moves
  };
  for (const Case& c : cases) {
    scroll.offset = c.from;
    reveal = c.child;
    // A single step has to be enough to move the row and to clear the request.
    driver.Step();
    EXPECT_EQ(reveal, -1) << c.child << ": revealed in the end";
    EXPECT_FLOAT_EQ(scroll.offset, c.to) << c.child;
    EXPECT_TRUE(At(c.child).min.x >= 0 && At(c.child).max.x <= 300) << c.child;
  }
}

TEST(ScrollArea, WheelMovesContentThatDoesNotFit) {
  FrameDriver driver({400, 300});
  driver.SetContent([](Frame& f) {
    Style area;
    area.grow = 1;
    area.align = Align::Stretch;
    ScrollArea(f, area, [&](const Element&) {
      for (int i = 0; i < 40; ++i) {
        std::string key = "item" + std::to_string(i);
        Style item;
        item.key = key;
        item.height = 30;
        Box(f, item);
      }
    });
  });
  driver.Step();
  ASSERT_TRUE(driver.Find("item0").has_value());
  EXPECT_FLOAT_EQ(driver.Find("item0")->min.y, 0);
  // The scrollbar takes its width out of the content, so stretched items are narrower than the
  // window.
  EXPECT_FLOAT_EQ(driver.Find("item0")->Width(), 400 - LightTheme().ScrollbarWidth);
  driver.Scroll({200, 150}, 3);
  driver.Step();
  EXPECT_LT(driver.Find("item0")->min.y, 0);
  // Before scrolling, the eleventh item starts at 10 * 30 = 300, exactly at the lower edge, so any
  // movement brings its top into view.
  EXPECT_LT(driver.Find("item10")->min.y, 300);
}

TEST(VirtualColumn, BuildsTheRowsInViewWhereAFullListWouldPutThem) {
  FrameDriver driver({400, 300});
  int built = 0;
  driver.SetContent([&](Frame& f) {
    // Reset at the start of each build, so the count covers the latest build and does not add up
    // over frames.
    built = 0;
    ScrollArea(f, {.grow = 1, .align = Align::Stretch}, [&](const Element&) {
      // A row of 28 and a gap of 2 make a pitch of 30, so row 3 has to stand at 90 although most
      // of the 1000 rows are never built.
      VirtualColumn(f, {.gap = 2, .align = Align::Stretch}, 1000, 28, [&](int i) {
        ++built;
        std::string key = "row" + std::to_string(i);
        Box(f, {.height = 28, .key = key});
      });
      Box(f, {.height = 10, .key = "end"});
    });
  });
  driver.Step();
  driver.Step();
  EXPECT_FLOAT_EQ(driver.Find("row0")->min.y, 0);
  EXPECT_FLOAT_EQ(driver.Find("row3")->min.y, 90);
  EXPECT_FALSE(driver.Find("row500"));
  // 300 / 30 gives the ten rows in view; the limit leaves room for a few built beyond its edges.
  EXPECT_LT(built, 16) << "ten rows fit the view";

  // 1000 rows have only 999 gaps: 28000 + 1998 = 29998. The box after the column shows that rows
  // not built still take up their space.
  EXPECT_FLOAT_EQ(driver.Find("end")->min.y, 1000 * 30 - 2) << "the room of all the rows";
  // Scrolls until the last row is built. The bound of 400 turns ends the loop if that never
  // happens, and the check after it then fails.
  for (int i = 0; i < 400 && !driver.Find("row999"); ++i) {
    driver.Scroll({200, 150}, 50);
  }
  ASSERT_TRUE(driver.Find("row999"));
  const Rect last = driver.Find("row999").value();
  // The 10 high end box follows the last row, so the row must end above the lower edge of the
  // view.
  EXPECT_LT(last.max.y, 300);
  EXPECT_FLOAT_EQ(driver.Find("end")->min.y, last.max.y);
  // Neighbouring rows keep the pitch of 30 at the far end too, so the positions do not drift over
  // 1000 rows.
  EXPECT_FLOAT_EQ(driver.Find("row998")->min.y + 30, last.min.y);
  EXPECT_FALSE(driver.Find("row0"));
  EXPECT_LT(built, 16);
}

}  // namespace
}  // namespace corvane::toolkit
