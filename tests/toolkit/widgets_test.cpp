/*
 * Exercises the switch, the horizontal splitter and the text input through a headless FrameDriver.
 * The content closures bind test variables to the widgets, input from the driver changes those
 * variables, and the tests compare them with what was laid out or painted. Layout and animation
 * belong to frames, so several checks need a Step or Settle first.
 */
#include "toolkit/widgets.h"

#include <gtest/gtest.h>

#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"

namespace corvane::toolkit {
namespace {

TEST(Switch, FlipsOnClickAndItsKnobSlidesAcross) {
  FrameDriver driver({200, 100});
  bool on = false;
  int flips = 0;
  driver.SetContent(
      [&](Frame& f) { Column(f, {}, [&](const Element&) { flips += Switch(f, on, "wifi"); }); });
  driver.Step();
  const Rect track = driver.Find("wifi").value();
  const Color knob = Color::Hex(0xFFFFFF);
  // Looks only at the square at the left end of the track, where the knob rests while the switch
  // is off.
  EXPECT_TRUE(driver.Paints({track.min, {track.min.x + track.Height(), track.max.y}}, knob));

  driver.ClickOn("wifi");
  EXPECT_TRUE(on);
  EXPECT_EQ(flips, 1);
  EXPECT_TRUE(driver.FrameRequested()) << "the knob is moving";
  driver.Settle();
  EXPECT_FALSE(driver.FrameRequested());
  // After the slide, the left half of that square must be free of the knob's white, and the square
  // at the right end must show it.
  EXPECT_FALSE(driver.Paints({track.min, {track.min.x + track.Height() / 2, track.max.y}}, knob));
  EXPECT_TRUE(driver.Paints({{track.max.x - track.Height(), track.min.y}, track.max}, knob));
}

// An 800 pixel wide page split in two, with the width of the first pane bound to a test variable
// that each frame reads again.
class Splitter : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.SetContent([this](Frame& f) {
      Style page;
      page.grow = 1;
      page.align = Align::Stretch;
      Column(f, page, [&](const Element&) {
        HorizontalSplitter(
            f, width, {.minFirst = 100, .minSecond = 300},
            [&](const Element&) { Box(f, {.grow = 1, .key = "first"}); },
            [&](const Element&) { Box(f, {.grow = 1, .key = "second"}); });
      });
    });
    driver.Step();
  }

  FrameDriver driver{{800, 400}};
  float width = 240;
};

TEST_F(Splitter, DraggingTheDividerMovesTheBoundWidth) {
  EXPECT_FLOAT_EQ(driver.Find("first")->Width(), 240);
  // The divider is one pixel wide: the first pane ends at 240 and the second starts at 241. Drags
  // therefore start at 240.5, the middle of the divider.
  EXPECT_FLOAT_EQ(driver.Find("second")->min.x, 241);
  driver.Drag({240.5f, 200}, {400.5f, 200});
  EXPECT_FLOAT_EQ(width, 400);
  // The drag has set the width; this frame lays both panes out from it, leaving 800 - 400 - 1 =
  // 399 for the second.
  driver.Step();
  EXPECT_FLOAT_EQ(driver.Find("first")->Width(), 400);
  EXPECT_FLOAT_EQ(driver.Find("second")->Width(), 399);
}

TEST_F(Splitter, EachPaneKeepsItsMinimum) {
  driver.Drag({240.5f, 200}, {20, 200});
  EXPECT_FLOAT_EQ(width, 100);
  driver.Drag({100.5f, 200}, {790, 200});
  // The second pane's minimum of 300 and the divider cap the first at 499, though the pointer went
  // on to 790.
  EXPECT_FLOAT_EQ(width, 800 - 300 - 1);
}

class Input : public ::testing::Test {
 protected:
  // The closure holds its own copy of the style because it runs in later frames, after Build has
  // returned.
  void Build(InputStyle style) {
    driver.SetContent([this, style](Frame& f) {
      Column(f, {}, [&](const Element&) {
        InputResult r = TextInput(f, value, style);
        // Adds one for each frame that reports a submit, so a submit reported twice would show in
        // the count.
        submits += r.submitted;
      });
    });
    driver.Step();
  }

  FrameDriver driver{{400, 200}};
  std::string value;
  int submits = 0;
};

TEST_F(Input, TypingEditsTheValueAndEnterSubmits) {
  Build({.placeholder = "主机地址", .key = "host"});
  EXPECT_TRUE(driver.FindText("主机地址")) << "the placeholder shows while empty";
  driver.ClickOn("host");
  driver.Type("10.0.0.1");
  EXPECT_EQ(value, "10.0.0.1");
  EXPECT_TRUE(driver.FindText("10.0.0.1"));
  EXPECT_EQ(submits, 0);
  driver.Press(Key::Backspace);
  driver.Press(Key::Enter);
  EXPECT_EQ(value, "10.0.0.");
  EXPECT_EQ(submits, 1);
}

TEST_F(Input, TextThatTheProgramPutsInAFocusedInputStaysAndTypingGoesOn) {
  Build({.key = "path"});
  driver.ClickOn("path");
  driver.Type("~/.ssh/id");
  // Writes to the bound value behind the input's back while the input has the keyboard.
  value = "/home/u/keys/deploy";
  driver.Step();
  driver.Step();  // it takes the keyboard back over the new text
  EXPECT_EQ(value, "/home/u/keys/deploy") << "the input's own copy does not win";
  EXPECT_TRUE(driver.FindText("/home/u/keys/deploy"));
  // Puts the caret behind the new text, so that the typed suffix lands at its end.
  driver.Press(Key::End);
  driver.Type("_ed25519");
  EXPECT_EQ(value, "/home/u/keys/deploy_ed25519") << "the input still has the keyboard";
}

TEST_F(Input, MaskedInputNeverShowsOrCopiesItsText) {
  Build({.masked = true, .key = "password"});
  driver.ClickOn("password");
  driver.Type("s3cret");
  EXPECT_EQ(value, "s3cret");
  EXPECT_FALSE(driver.FindText("s3cret"));
  // Selects everything first, so the copy has text to take and an empty selection cannot be why
  // the clipboard lacks it.
  driver.Press(Key::A, ModCtrl);
  driver.Press(Key::C, ModCtrl);
  EXPECT_EQ(driver.Clipboard().find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace corvane::toolkit
