/*
 * Changes the terminal font size by key chords, Ctrl with the wheel and the context menu, and
 * checks that they all work on one size held by the view. A new size must lay out the grid of the
 * terminals on screen again, reach the program inside, stop at the bounds and survive a rebuilt
 * view through the settings store. The fixture talks to the terminal opened last through its own
 * helper, and the final test checks the parsing of a stored size without a view.
 */
#include "ui/terminal_zoom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "headless_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::ModCtrl;
using toolkit::ModShift;

// The main view with a local terminal that has the keyboard.
class TerminalZoom : public HeadlessView {
 protected:
  void SetUp() override {
    HeadlessView::SetUp();
    openTerminal();
  }

  // Replaces session, so term(), screen() and run() speak to the new terminal from here on.
  // restart() depends on this, because the old session belonged to the closed view.
  void openTerminal() {
    view->openNewLocalTerminal();
    session = view->tabs.back().Session;
    ASSERT_TRUE(settleUntil([&] { return session->isConnected() && !screen().empty(); }));
    driver.Settle();
  }

  // The view as a restart builds it, over the same data directory, with a new terminal.
  void restart() {
    // Only the view is rebuilt; app and the window stay, so the size has to come back without help
    // from the old view.
    view->CloseAll();
    view = NewAppView(app.get());
    view->AttachWindow(&driver.Window());
    driver.Settle();
    openTerminal();
  }

  std::shared_ptr<toolkit::terminal::View> term() {
    std::lock_guard lock(session->mu);
    return session->Term;
  }
  std::string screen() {
    auto t = term();
    return t ? t->ScreenText() : std::string();
  }
  bool run(const std::string& command, const std::string& shows) {
    driver.Type(command);
    driver.Press(Key::Enter);
    return settleUntil([&] { return screen().find(shows) != std::string::npos; });
  }
  void press(Key key, unsigned mods) {
    driver.Press(key, mods);
    driver.Settle();
  }

  std::shared_ptr<session::TerminalSession> session;
};

TEST_F(TerminalZoom, ChordsResizeTheGridTheProgramSeesItAndNeverGetsTheKeys) {
  const float width = term()->cellWidth;
  const float height = term()->cellHeight;
  const int cols = term()->laidCols;
  const int rows = term()->laidRows;

  // A point taller; the advance is whole pixels, so a cell may keep its width for a step.
  press(Key::Equals, ModCtrl);
  EXPECT_EQ(view->terminalFontSize, kTerminalFontSizeDefault + 1);
  EXPECT_GT(term()->cellHeight, height);
  // The pane keeps its height, so taller cells leave room for fewer rows.
  EXPECT_LT(term()->laidRows, rows);
  // stty prints rows before columns, hence this order.
  const std::string size =
      std::to_string(term()->laidRows) + " " + std::to_string(term()->laidCols);
  EXPECT_TRUE(run("stty size", "\n" + size)) << "the program is told the new size\n" << screen();

  // cat -A shows every byte it reads: a chord that leaked would stand before the "x".
  ASSERT_TRUE(run("cat -A", "cat -A"));
  struct Case {
    Key key;
    unsigned mods;
    int size;
  };
  // Starts from 14, after the step above: up to 15 and 16, down to 15 and 14, reset to 13, up to
  // 14 and reset again. The main keys and the keypad must act alike.
  const Case cases[] = {
      {Key::Equals, ModCtrl | ModShift, 15},
      {Key::KeypadPlus, ModCtrl, 16},
      {Key::Minus, ModCtrl, 15},
      {Key::KeypadMinus, ModCtrl, 14},
      {Key::Num0, ModCtrl, 13},
      {Key::Equals, ModCtrl, 14},
      {Key::Keypad0, ModCtrl, 13},
  };
  for (const Case& c : cases) {
    press(c.key, c.mods);
    EXPECT_EQ(view->terminalFontSize, c.size) << static_cast<int>(c.key) << " " << c.mods;
  }
  EXPECT_EQ(term()->cellWidth, width) << "back to the default size";
  EXPECT_EQ(term()->cellHeight, height);
  EXPECT_EQ(term()->laidCols, cols);
  EXPECT_EQ(term()->laidRows, rows);
  EXPECT_TRUE(run("x", "\nx$")) << screen();
  driver.Press(Key::C, ModCtrl);
}

TEST_F(TerminalZoom, OneSizeForEveryTerminalWithinBoundsKeptAcrossARestart) {
  view->openNewLocalTerminal();
  view->SetLayoutMode(LayoutSplit2);
  // The tab just opened is the last one; session still names the terminal from SetUp, because
  // openTerminal() was not used here.
  auto other = view->tabs.back().Session;
  ASSERT_NE(other, session);
  // Its cell width is compared later, so the second terminal must exist and have been laid out
  // once.
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(other->mu);
    return other->Term && other->Term->laidCols > 0;
  }));
  const float width = term()->cellWidth;
  // From 13 the maximum of 48 is reached after 35 presses, and the other 25 must change nothing.
  // The way down from 48 to 6 takes 42 of the 60.
  for (int i = 0; i < 60; ++i) {
    driver.Press(Key::Equals, ModCtrl);
  }
  driver.Settle();
  EXPECT_EQ(view->terminalFontSize, kTerminalFontSizeMax);
  const float largest = term()->cellWidth;
  EXPECT_GT(largest, width);
  {
    std::lock_guard lock(other->mu);
    EXPECT_EQ(other->Term->cellWidth, largest) << "every terminal on screen follows at once";
  }
  // The stored number is the limited one, not the 73 that sixty unchecked steps would give.
  EXPECT_EQ(app->Store->GetSetting(std::string(kTerminalFontSizeSetting), ""), "48");

  restart();
  EXPECT_EQ(view->terminalFontSize, kTerminalFontSizeMax);
  EXPECT_EQ(term()->cellWidth, largest);

  for (int i = 0; i < 60; ++i) {
    driver.Press(Key::Minus, ModCtrl);
  }
  driver.Settle();
  EXPECT_EQ(view->terminalFontSize, kTerminalFontSizeMin);
  EXPECT_LT(term()->cellWidth, width);
  EXPECT_GT(term()->laidCols, 0);
}

TEST_F(TerminalZoom, CtrlWheelAndTheMenuZoomToo) {
  const toolkit::Rect area = driver.Find("term_" + session->ID).value();
  driver.HoldModifiers(ModCtrl);
  // A scroll of -2 counts as two steps up, from 13 to 15. The modifier is released straight
  // afterwards, so the clicks on the menu are plain ones.
  driver.Scroll(area.Center(), -2);
  driver.HoldModifiers(toolkit::ModNone);
  driver.Settle();
  EXPECT_EQ(view->terminalFontSize, kTerminalFontSizeDefault + 2);

  const struct {
    const char* item;
    int size;
  } choices[] = {
      {"term-menu-zoom-out", 14}, {"term-menu-zoom-in", 15}, {"term-menu-zoom-reset", 13}};
  for (const auto& c : choices) {
    driver.RightClick(area.Center());
    ASSERT_TRUE(driver.ClickOn(c.item)) << c.item;
    driver.Settle();
    EXPECT_EQ(view->terminalFontSize, c.size) << c.item;
  }
  EXPECT_TRUE(term()->focused) << "the terminal keeps the keyboard";
}

TEST(TerminalFontSizeSetting, ReadsOnlyWholeSizesWithinBounds) {
  // 6 and 48 are still accepted. A size just outside is not pulled to the nearest bound: 5 gives
  // the default 13, not 6, and so does text with a fraction, a sign or a leading space.
  const std::pair<std::string, int> cases[] = {
      {"20", 20}, {"6", 6},     {"48", 48},  {"5", 13},   {"49", 13},
      {"", 13},   {"14.5", 13}, {"abc", 13}, {" 14", 13}, {"-20", 13},
  };
  for (const auto& [text, size] : cases) {
    EXPECT_EQ(ParseTerminalFontSize(text), size) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace corvane::ui
