/*
 * Drives the editor view with simulated keys, text and mouse in a headless window and checks the
 * buffer, cursor, selection and scrolling that follow. Each test calls open() first; it builds a
 * new State around a new buffer and shows it with the keyboard focus. Input then goes through the
 * driver to the view, which changes the shared State, and the tests read the outcome from there or
 * from the lines drawn. Find, replace and go-to-line bars take the typing while they are open and
 * give it back to the text afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolkit/editor/view.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"

namespace corvane::toolkit::editor {
namespace {

// Holds the driver and the state of one editor. GoogleTest makes a new fixture for each test, but
// a test may call open() again to start over with another text.
class EditorView : public ::testing::Test {
 protected:
  void open(std::string_view text) {
    focusNext = true;
    // The last argument is a hook that gets key strokes before the editor does: true means the key
    // is used up, false lets the editor handle it.
    state = std::make_unique<State>(std::make_shared<Buffer>(text), "Maple Mono NF, monospace", 13,
                                    [this](const KeyStroke& k) {
                                      if (k.mods == ModCtrl && k.key == Key::S) {
                                        ++saves;
                                        return true;
                                      }
                                      return false;
                                    });
    driver.SetContent([this](Frame& f) {
      Style page;
      page.grow = 1;
      page.align = Align::Stretch;
      Column(f, page, [&](const Element&) {
        // Asks for the focus only in the first frame after open(). Asking in each frame would take
        // it back from whatever the user clicks.
        result = View(f, *state, {.takeFocus = std::exchange(focusNext, false), .key = "editor"});
      });
    });
    driver.Step();
    driver.Step();
  }
  std::string text() const { return state->buffer->Text(); }
  Rect lineRect(std::string_view line) const {
    // A function that returns a value cannot use ASSERT, so a line that is not shown is recorded
    // as a failure and an empty rectangle is returned.
    auto r = driver.FindText(line);
    EXPECT_TRUE(r) << "line not shown: " << line;
    return r.value_or(Rect{});
  }

  FrameDriver driver{{640, 400}};
  std::unique_ptr<State> state;
  ViewResult result;
  bool focusNext = true;
  int saves = 0;
};

TEST_F(EditorView, TypesInputMethodTextAndEnterKeepsTheIndentation) {
  open("def f():\n    x = 1");
  EXPECT_TRUE(result.focused);
  driver.Press(Key::End, ModCtrl);
  driver.Type("中文");
  driver.Press(Key::Enter);
  driver.Type("y");
  EXPECT_EQ(text(), "def f():\n    x = 1中文\n    y");
  // Enter copied the four spaces of the line above, so the "y" ends up at column 5.
  EXPECT_EQ(state->Cursor(), (Position{2, 5}));
  // Takes back the "y" alone; the new line and its indentation belong to an earlier step.
  driver.Press(Key::Z, ModCtrl);
  EXPECT_EQ(text(), "def f():\n    x = 1中文\n    ");
  driver.Press(Key::Z, ModCtrl | ModShift);
  EXPECT_EQ(text(), "def f():\n    x = 1中文\n    y");
}

TEST_F(EditorView, TabInsertsTheFilesOwnIndentation) {
  const struct {
    std::string_view text;
    std::string_view expected;
  } cases[] = {{"a:\n\tb\n", "\ta:\n\tb\n"}, {"a:\n  b\n", "  a:\n  b\n"}};
  for (const auto& c : cases) {
    open(c.text);
    driver.Press(Key::Tab);
    EXPECT_EQ(text(), c.expected);
  }
  // Goes on with the text of the last case, "  a:\n  b\n", whose step is two spaces.
  driver.Press(Key::A, ModCtrl);
  driver.Press(Key::Tab, ModShift);
  EXPECT_EQ(text(), "a:\nb\n") << "Shift+Tab takes a step from every selected line";
}

TEST_F(EditorView, ShiftArrowsSelectAndTheClipboardRoundTrips) {
  open("hello world\nsecond");
  for (int i = 0; i < 5; ++i) {
    driver.Press(Key::Right, ModShift);
  }
  EXPECT_EQ(state->SelectedText(), "hello");
  driver.Press(Key::C, ModCtrl);
  EXPECT_EQ(driver.Clipboard(), "hello");
  // Moving without Shift drops the selection, so the paste further down inserts at the end of
  // "second" and replaces nothing.
  driver.Press(Key::Down);
  driver.Press(Key::End);
  driver.Press(Key::V, ModCtrl);
  EXPECT_EQ(text(), "hello world\nsecondhello");
  driver.Press(Key::Left, ModCtrl | ModShift);
  driver.Press(Key::X, ModCtrl);
  EXPECT_EQ(driver.Clipboard(), "secondhello");
  EXPECT_EQ(text(), "hello world\n");
}

TEST_F(EditorView, MouseDragSelectsAndDoubleClickSelectsAWord) {
  open("alpha beta\ngamma delta");
  const Rect first = lineRect("alpha beta");
  const Rect second = lineRect("gamma delta");
  // The ends lie just inside the first and the last letter. Each falls to the nearer gap between
  // characters, so both letters are selected in full.
  driver.Drag({first.min.x + 1, first.Center().y}, {second.max.x - 2, second.Center().y});
  EXPECT_EQ(state->SelectedText(), "alpha beta\ngamma delta");
  driver.Wait(1);  // the drag's press is no first click of a double click
  driver.DoubleClick({first.min.x + 1, first.Center().y});
  EXPECT_EQ(state->SelectedText(), "alpha");
}

TEST_F(EditorView, DraggingPastTheBottomScrollsAndOnlyVisibleLinesAreDrawn) {
  std::string big;
  for (int i = 0; i < 100000; ++i) {
    big += "line " + std::to_string(i) + "\n";
  }
  open(big);
  EXPECT_LT(driver.Texts().size(), 60u) << "a screenful of lines, not the file";
  const Rect area = driver.Find("editor-text").value();
  driver.HoldMouse({area.min.x + 60, area.min.y + 5});
  // The mouse stays still below the text from here on; the steps alone have to keep scrolling and
  // extending the selection.
  driver.MoveMouse({area.min.x + 60, area.max.y + 40});
  for (int i = 0; i < 10; ++i) {
    driver.Step();
  }
  driver.ReleaseMouse();
  EXPECT_GT(state->scrollLine, 5);
  EXPECT_GT(state->Cursor().line, 20);
  driver.Press(Key::End, ModCtrl);
  EXPECT_TRUE(driver.FindText("line 99999"));
  EXPECT_EQ(state->Cursor(), (Position{100000, 0}));
}

TEST_F(EditorView, ALongLineScrollsSidewaysToKeepTheCursorInView) {
  open(std::string(400, 'a') + "中文" + "\nshort");
  driver.Press(Key::End);
  EXPECT_GT(state->scrollCell, 300);
  driver.Press(Key::Down);
  EXPECT_EQ(state->Cursor(), (Position{1, 5}));
  EXPECT_LT(state->scrollCell, 5) << "back to the start of the lines";
  // The short line held the cursor at column 5, but the place it came from is remembered across
  // vertical moves. Going by the current column would give {0, 5}.
  driver.Press(Key::Up);
  EXPECT_EQ(state->Cursor(), (Position{0, 402})) << "back to the cell it came from";
}

TEST_F(EditorView, FindSelectsMatchesWithAndWithoutMatchCase) {
  open("Foo foo FOO");
  driver.Press(Key::F, ModCtrl);
  ASSERT_TRUE(driver.Find("editor-find"));
  driver.Type("foo");
  EXPECT_EQ(state->Selection().first, (Position{0, 0})) << "any case";
  driver.Press(Key::Enter);
  EXPECT_EQ(state->Selection().first, (Position{0, 4}));
  driver.Press(Key::Enter, ModShift);
  EXPECT_EQ(state->Selection().first, (Position{0, 0}));
  // "Foo" is selected but no longer matches exactly, so the selection moves on to "foo" at column
  // 4.
  ASSERT_TRUE(driver.ClickOn("editor-match-case"));
  EXPECT_EQ(state->Selection().first, (Position{0, 4}));
  driver.Press(Key::Enter);
  EXPECT_EQ(state->Selection().first, (Position{0, 4})) << "the only exact match";
  EXPECT_EQ(text(), "Foo foo FOO") << "typing went to the field";
  driver.Press(Key::Escape);
  EXPECT_FALSE(driver.Find("editor-find"));
  // The match is still selected after the bar closes, so the typed "x" replaces "foo".
  driver.Type("x");
  EXPECT_EQ(text(), "Foo x FOO") << "keys are the text's again";
}

TEST_F(EditorView, ReplaceAllReplacesEveryMatchAsOneUndo) {
  open("cat dog\nCat cat");
  driver.Press(Key::H, ModCtrl);
  // The find field has the keyboard as soon as the bar opens, while the replace field has to be
  // clicked first.
  driver.Type("cat");
  ASSERT_TRUE(driver.ClickOn("editor-replace"));
  driver.Type("猫");
  ASSERT_TRUE(driver.ClickOn("editor-replace-all"));
  EXPECT_EQ(text(), "猫 dog\n猫 猫");
  // Closes the bar before the undo, so that Ctrl+Z reaches the text and not a field.
  driver.Press(Key::Escape);
  driver.Press(Key::Z, ModCtrl);
  EXPECT_EQ(text(), "cat dog\nCat cat");
}

TEST_F(EditorView, GoToLineMovesTheCursorThere) {
  open("one\ntwo\nthree\nfour");
  driver.Press(Key::G, ModCtrl);
  // Lines are entered counting from one, so 3 leads to line index 2.
  driver.Type("3");
  driver.Press(Key::Enter);
  EXPECT_EQ(state->Cursor(), (Position{2, 0}));
  EXPECT_FALSE(driver.Find("editor-line")) << "the bar closes";
  driver.Type("x");
  EXPECT_EQ(text(), "one\ntwo\nxthree\nfour");
}

TEST_F(EditorView, TheKeyHookSeesCtrlSFirst) {
  open("text");
  driver.Press(Key::S, ModCtrl);
  EXPECT_EQ(saves, 1);
  // A key the hook has used must not reach the text as well.
  EXPECT_EQ(text(), "text");
}

TEST_F(EditorView, AClickElsewhereTakesTheKeyboardAway) {
  open("text");
  // Replaces the page from open() with one that never sets takeFocus, so after the click elsewhere
  // the focus comes back only through a click on the text.
  driver.SetContent([this](Frame& f) {
    Style page;
    page.grow = 1;
    page.align = Align::Stretch;
    Column(f, page, [&](const Element&) {
      Box(f, {.height = 40, .key = "elsewhere"});
      result = View(f, *state, {.key = "editor"});
    });
  });
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("elsewhere"));
  EXPECT_FALSE(result.focused);
  driver.Type("x");
  EXPECT_EQ(text(), "text");
  driver.Click(lineRect("text").Center());
  EXPECT_TRUE(result.focused);
}

}  // namespace
}  // namespace corvane::toolkit::editor
