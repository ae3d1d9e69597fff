/*
 * Drags payloads between elements of a headless window and checks who receives them. The content
 * callback declares the source and asks the targets again in each frame, so whatever a frame
 * reports is gathered in locals outside the callback and checked after the gesture. A drop counts
 * only where the payload's type and the place of release both fit, and a press without movement
 * stays a click.
 */
#include "toolkit/drag_drop.h"

#include <gtest/gtest.h>

#include "toolkit/frame_driver.h"
#include "toolkit/text.h"

namespace corvane::toolkit {
namespace {

struct HostId {
  std::string id;
};

TEST(DragDrop, APayloadReachesOnlyTargetsOfItsType) {
  FrameDriver driver({400, 300});
  std::optional<HostId> hostDrop;
  std::optional<int> numberDrop;
  bool hoveringWithHost = false;
  driver.SetContent([&](Frame& f) {
    Column(f, {.gap = 20}, [&](const Element&) {
      Element source = Row(f, {.width = 100, .height = 30, .key = "source", .clickable = true},
                           [](const Element&) {});
      DragSource(f, source, HostId{"h-1"}, [&](const Element&) { Text(f, "拖动中"); });
      Element hosts = Row(f, {.width = 100, .height = 30, .key = "hosts"}, [](const Element&) {});
      // The hover lasts only while the drag is over the element, so it is collected over the
      // frames; after the release it could no longer be seen.
      hoveringWithHost = hoveringWithHost || DragOver<HostId>(f, hosts);
      if (auto drop = DropTarget<HostId>(f, hosts)) {
        hostDrop = drop;
      }
      Element numbers =
          Row(f, {.width = 100, .height = 30, .key = "numbers"}, [](const Element&) {});
      if (auto drop = DropTarget<int>(f, numbers)) {
        numberDrop = drop;
      }
    });
  });
  driver.Step();
  const Vec2 from = driver.Find("source")->Center();

  // The path to the numbers row leads past the hosts row, yet passing over it must not deliver the
  // payload: only the release does.
  driver.Drag(from, driver.Find("numbers")->Center());
  EXPECT_FALSE(numberDrop.has_value());
  EXPECT_FALSE(hostDrop.has_value());

  driver.Drag(from, driver.Find("hosts")->Center());
  EXPECT_TRUE(hoveringWithHost);
  ASSERT_TRUE(hostDrop.has_value());
  EXPECT_EQ(hostDrop->id, "h-1");
  // The preview is looked for one frame after the drop, once the content has been built without a
  // drag.
  driver.Step();
  EXPECT_FALSE(driver.FindText("拖动中")) << "the preview goes with the drag";
}

TEST(DragDrop, APressWithoutMovementIsAClickNotADrag) {
  FrameDriver driver({400, 300});
  int clicks = 0;
  bool dragged = false;
  driver.SetContent([&](Frame& f) {
    Column(f, {}, [&](const Element&) {
      Element source = Row(f, {.width = 100, .height = 30, .key = "source", .clickable = true},
                           [](const Element&) {});
      // Adds one for each frame that reports a click, so a click reported twice would show up as
      // 2.
      clicks += source.Clicked;
      DragSource(f, source, 7, [](const Element&) {});
      dragged = dragged || DraggedPayload<int>(f) != nullptr;
    });
  });
  driver.Step();
  driver.ClickOn("source");
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(dragged);
}

TEST(DragDrop, ARegionOverARowTakesADropAndLeavesClicksToTheRow) {
  FrameDriver driver({400, 300});
  int clicks = 0;
  std::optional<int> upper;
  std::optional<int> lower;
  driver.SetContent([&](Frame& f) {
    Column(f, {.gap = 20}, [&](const Element&) {
      Element source = Row(f, {.width = 100, .height = 30, .key = "source", .clickable = true},
                           [](const Element&) {});
      DragSource(f, source, 7, [](const Element&) {});
      Element row = Row(f, {.width = 100, .height = 40, .key = "row", .clickable = true},
                        [](const Element&) {});
      clicks += row.Clicked;
      // The regions are cut from the row's own bounds, so the row has to be declared first. They
      // split its height of 40 into two halves of 20.
      const Rect r = row.Bounds;
      Element top = Region(f, Rect::FromSize(r.min, {r.Width(), 20}), "top");
      Element bottom = Region(f, Rect::FromSize({r.min.x, r.min.y + 20}, {r.Width(), 20}));
      if (auto drop = DropTarget<int>(f, top)) {
        upper = drop;
      }
      if (auto drop = DropTarget<int>(f, bottom)) {
        lower = drop;
      }
    });
  });
  driver.Step();
  ASSERT_TRUE(driver.Find("top"));
  driver.ClickOn("top");
  EXPECT_EQ(clicks, 1) << "the region takes no input";
  const Rect row = driver.Find("row").value();
  // Five above the row's lower edge is 35 below its top, which lies in the lower half (20 to 40).
  driver.Drag(driver.Find("source")->Center(), {row.Center().x, row.max.y - 5});
  EXPECT_FALSE(upper.has_value());
  ASSERT_TRUE(lower.has_value());
  EXPECT_EQ(*lower, 7);
}

}  // namespace
}  // namespace corvane::toolkit
