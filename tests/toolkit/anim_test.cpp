/*
 * Moves values and rows through frames of a headless window by set amounts of time, and samples
 * bare springs directly, so that a motion can be checked at a known moment. The content callback
 * runs again in each frame and reads captured locals, so a change made between two steps takes
 * effect in the next. Keys tie a motion to the same value or element across frames. At rest no
 * further frame may be requested.
 */
#include "toolkit/anim.h"

#include <gtest/gtest.h>

#include <array>

#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {
namespace {

TEST(Animate, GlidesToANewTargetEasingOutThenStopsAskingForFrames) {
  FrameDriver driver({100, 100});
  float target = 0;
  float value = -1;
  driver.SetContent([&](Frame& f) { value = Animate(f, "pos", target, 0.2); });
  driver.Step();
  EXPECT_FLOAT_EQ(value, 0) << "the first frame starts at the target";
  EXPECT_FALSE(driver.FrameRequested());

  target = 100;
  // The frame that sees the new target only starts the glide, so the two steps of 0.1 below make
  // up its whole duration of 0.2.
  driver.Step(1.0 / 60);
  EXPECT_FLOAT_EQ(value, 0) << "a new target starts from where the value is";
  EXPECT_TRUE(driver.FrameRequested());
  driver.Step(0.1);
  EXPECT_GT(value, 50) << "ease-out covers most of the way in the first half";
  EXPECT_LT(value, 100);
  driver.Step(0.1);
  EXPECT_FLOAT_EQ(value, 100);
  driver.Step();
  EXPECT_FALSE(driver.FrameRequested());
}

TEST(Animate, ATargetChangedMidwayContinuesFromTheCurrentValue) {
  FrameDriver driver({100, 100});
  float target = 0;
  float value = 0;
  driver.SetContent([&](Frame& f) { value = Animate(f, "pos", target, 0.2, Easing::Linear); });
  driver.Step();
  target = 100;
  driver.Step();
  driver.Step(0.1);
  const float midway = value;
  target = 0;
  // Midway is about 50. The way back gets a full 0.2 of its own, so after a further 0.1 the linear
  // glide stands near 25.
  driver.Step(1e-4);
  EXPECT_NEAR(value, midway, 0.1f);
  driver.Step(0.1);
  EXPECT_NEAR(value, midway / 2, 0.5f);
}

TEST(Spring, ArrivesWithOrWithoutOvershootAndSettles) {
  struct Case {
    double bounce;
    bool overshoots;
  };
  for (Case c : {Case{0, false}, Case{0.15, true}, Case{0.5, true}}) {
    Spring s{0.5, c.bounce};
    double peak = 0;
    for (double t = 0; t < 2; t += 0.005) {
      peak = std::max(peak, s.Progress(t));
    }
    // The margin of 0.0005 keeps a tiny excess over 1 from counting as an overshoot.
    EXPECT_EQ(peak > 1.0005, c.overshoots) << c.bounce;
    EXPECT_NEAR(s.Progress(2), 1, 1e-3) << c.bounce;
    EXPECT_TRUE(s.Settled(2)) << c.bounce;
    EXPECT_FALSE(s.Settled(0.1)) << c.bounce;
  }
  EXPECT_EQ(Spring{}.Progress(0), 0);
}

TEST(Spring, AnElementWithATransitionSpringsFromItsOldPlaceToItsNewOne) {
  FrameDriver driver({300, 300});
  // The style holds the spring's address, so the spring has to outlive the frames that use it.
  static const Spring spring{0.5, 0.15};
  bool swapped = false;
  driver.SetContent([&](Frame& f) {
    Column(f, {}, [&](const Element&) {
      for (std::string_view key : swapped ? std::array{"b", "a"} : std::array{"a", "b"}) {
        Box(f, {.width = 50, .height = 40, .key = key, .transition = &spring});
      }
    });
  });
  driver.Step();
  EXPECT_FLOAT_EQ(driver.Find("a")->min.y, 0);

  swapped = true;
  driver.Step();
  // Find reports the place shown, not the one the layout is heading for, which is already 40 here.
  EXPECT_NEAR(driver.Find("a")->min.y, 0, 1) << "a move starts where the element was shown";
  driver.Step(0.1);
  const float between = driver.Find("a")->min.y;
  EXPECT_GT(between, 5);
  EXPECT_LT(between, 40);
  driver.Settle();
  EXPECT_FLOAT_EQ(driver.Find("a")->min.y, 40);
  EXPECT_FLOAT_EQ(driver.Find("b")->min.y, 0);
  EXPECT_FALSE(driver.FrameRequested());
}

TEST(Spring, ScrollingAndComingBackAfterAnAbsenceMoveNothing) {
  FrameDriver driver({300, 200});
  static const Spring spring{0.5, 0.15};
  bool swapped = false;
  bool shown = true;
  driver.SetContent([&](Frame& f) {
    ScrollArea(f, {.grow = 1, .align = Align::Stretch}, [&](const Element&) {
      Box(f, {.height = 40, .key = "top", .transition = &spring});
      if (shown) {
        for (std::string_view key : swapped ? std::array{"b", "a"} : std::array{"a", "b"}) {
          Box(f, {.height = 40, .key = key, .transition = &spring});
        }
      }
      Box(f, {.height = 400});
    });
  });
  driver.Step();
  driver.Step();
  driver.Scroll({150, 100}, 1);
  driver.Step();
  const float scrolled = driver.Find("top")->min.y;
  // Without a real scroll the checks below would prove nothing.
  ASSERT_LT(scrolled, 0);
  EXPECT_FLOAT_EQ(driver.Find("a")->min.y, scrolled + 40) << "scrolled content does not slide";
  EXPECT_FALSE(driver.FrameRequested());

  // One frame has to pass without the two rows; swapping them while they are shown would start a
  // spring instead.
  shown = false;
  driver.Step();
  swapped = true;
  shown = true;
  driver.Step();
  EXPECT_FLOAT_EQ(driver.Find("top")->min.y, scrolled);
  EXPECT_FLOAT_EQ(driver.Find("a")->min.y, scrolled + 80) << "back after an absence, in place";
  EXPECT_FALSE(driver.FrameRequested());
}

}  // namespace
}  // namespace corvane::toolkit
