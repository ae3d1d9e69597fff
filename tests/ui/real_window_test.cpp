#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <span>
#include <thread>
#include <tuple>

#include "assets/fonts.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/virtual_display.h"
#include "support/wait.h"
#include "toolkit/application.h"
#include "toolkit/terminal/colors.h"
#include "ui/app_view.h"
#include "ui/icons.h"
#include "ui/logo.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// The main view in a real window on a virtual X display, with local terminals running /bin/sh.
// The test thread runs the application; a scenario thread works through `onUI` and looks at
// the window through screenshots, which land in the artifacts folder for people to look at.
class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.Ready());
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SHELL", "/bin/sh", 1);
    ASSERT_TRUE(assets::fonts::Register());
    ASSERT_TRUE(LoadIcons());
    ASSERT_TRUE(DecodeLogo());
    auto made = app::App::New();
    ASSERT_TRUE(made.has_value());
    app = std::move(*made);
    view = NewAppView(app.get());
  }

  // Opens the window and runs `scenario` beside the event loop until it returns.
  void Run(std::function<void()> scenario) {
    gui.OnReady([this] {
      toolkit::Window* w = gui.OpenWindow({"Corvane", 1120, 720, [this](toolkit::Frame& f) {
                                             ++framesDrawn;
                                             view->View(f);
                                           }});
      view->AttachWindow(w);
      w->OnClosed([this] {
        view->CloseAll();
        gui.Post([this] { gui.Quit(); });
      });
    });
    std::thread worker([&] {
      scenario();
      display.CloseWindow("Corvane");
    });
    auto ran = gui.Run();
    worker.join();
    EXPECT_TRUE(ran.has_value()) << ran.error();
  }

  template <class Fn>
  auto onUI(Fn fn) {
    auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
    auto result = task->get_future();
    gui.Post([task] { (*task)(); });
    return result.get();
  }

  // Waits until the UI thread sees the condition, up to ten seconds.
  template <class Pred>
  bool waitOnUI(Pred pred) {
    return testing::WaitFor([&] { return onUI(pred); });
  }

  std::string screenOf(int tab) {
    auto s = view->tabs[static_cast<size_t>(tab)].Session;
    std::lock_guard lock(s->mu);
    return s->Term ? s->Term->ScreenText() : std::string();
  }

  // Types a command line into a tab's terminal, straight to its program.
  void sendLine(int tab, const std::string& command) {
    onUI([&] {
      std::lock_guard lock(view->tabs[static_cast<size_t>(tab)].Session->mu);
      view->tabs[static_cast<size_t>(tab)].Session->Term->SendText(command + "\r");
      return true;
    });
  }

  // Opens a local terminal tab, runs a command in it and waits for its output.
  bool openTerminalRunning(const std::string& command, const std::string& shows) {
    int tab = onUI([this] {
      view->openNewLocalTerminal();
      return view->activeTabIndex;
    });
    if (!waitOnUI([&] { return view->tabs[static_cast<size_t>(tab)].Session->isConnected(); })) {
      return false;
    }
    sendLine(tab, command);
    return waitOnUI([&] { return screenOf(tab).find(shows) != std::string::npos; });
  }

  // The window once it shows what `drawn` looks for (frames reach the X server a moment after
  // they are built), or as it is after ten seconds.
  std::optional<testing::Screenshot> capture(
      std::string_view name, const std::function<bool(const testing::Screenshot&)>& drawn) {
    std::optional<testing::Screenshot> shot;
    testing::WaitFor([&] {
      shot = display.Capture("Corvane");
      return shot && drawn(*shot);
    });
    if (shot) {
      shot->SavePng(std::filesystem::path(CORVANE_ARTIFACTS_DIR) / name);
    }
    return shot;
  }

  static bool shows(const testing::Screenshot& shot, toolkit::Color c, int fromX, int toX,
                    int fromY, int toY) {
    const std::uint32_t rgb = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    for (int y = fromY; y < toY; ++y) {
      for (int x = fromX; x < toX; ++x) {
        if (shot.At(x, y) == rgb) {
          return true;
        }
      }
    }
    return false;
  }

  // A shell command that shows `modes` to the terminal, then logs every byte the keys send,
  // the terminal in raw mode so that no chord is changed on its way.
  static std::string rawReader(const std::filesystem::path& log, const std::string& modes) {
    return "printf '" + modes + "'; stty raw -echo; exec cat > " + log.string();
  }

  static std::string contentOf(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Presses each chord and then q, whose byte ends the chord's bytes in the log, a few chords
  // to each run of xdotool; what each chord sent, or fewer when the log stopped growing.
  std::vector<std::string> bytesOfChords(const std::filesystem::path& log,
                                         std::span<const char* const> chords) {
    constexpr size_t kChordsARun = 10;
    for (size_t from = 0; from < chords.size(); from += kChordsARun) {
      const size_t to = std::min(from + kChordsARun, chords.size());
      std::string keys;
      for (size_t i = from; i < to; ++i) {
        keys += std::string(chords[i]) + " q ";
      }
      if (!display.PressKeys(keys) || !testing::WaitFor([&] {
            return static_cast<size_t>(std::ranges::count(contentOf(log), 'q')) >= to;
          })) {
        break;
      }
    }
    std::vector<std::string> sent;
    std::string piece;
    for (char c : contentOf(log)) {
      if (c == 'q') {
        sent.push_back(std::exchange(piece, {}));
      } else {
        piece.push_back(c);
      }
    }
    return sent;
  }

  // The same chords in xterm on this display, Alt sending Escape first as most Linux terminals
  // do, and Alt+Enter left to the keys rather than to its full-screen switch.
  std::vector<std::string> bytesInXterm(const std::string& modes,
                                        std::span<const char* const> chords) {
    const std::filesystem::path log = home.Path() / "xterm-keys.log";
    std::filesystem::remove(log);
    const std::string command = rawReader(log, modes);
    const char* argv[] = {"xterm",
                          "-xrm",
                          "XTerm*metaSendsEscape: true",
                          "-xrm",
                          "XTerm*omitTranslation: fullscreen",
                          "-T",
                          "xterm-keys",
                          "-e",
                          "sh",
                          "-c",
                          command.c_str(),
                          nullptr};
    pid_t xterm = -1;
    if (posix_spawnp(&xterm, "xterm", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      return {};
    }
    std::vector<std::string> sent;
    if (testing::WaitFor([&] { return std::filesystem::exists(log); }) &&
        testing::WaitFor([&] { return display.Focus("xterm-keys"); })) {
      sent = bytesOfChords(log, chords);
    }
    kill(xterm, SIGTERM);
    waitpid(xterm, nullptr, 0);
    return sent;
  }

  // The chords in a new local terminal of the window.
  std::vector<std::string> bytesInOurTerminal(const std::string& modes,
                                              std::span<const char* const> chords) {
    static int runs = 0;
    const std::filesystem::path log = home.Path() / ("keys-" + std::to_string(++runs) + ".log");
    const int tab = onUI([this] {
      view->openNewLocalTerminal();
      return view->activeTabIndex;
    });
    if (!waitOnUI([&] { return view->tabs[static_cast<size_t>(tab)].Session->isConnected(); })) {
      return {};
    }
    sendLine(tab, rawReader(log, modes));
    if (!testing::WaitFor([&] { return std::filesystem::exists(log); }) ||
        !display.Focus("Corvane")) {
      return {};
    }
    return bytesOfChords(log, chords);
  }

  // Compares the bytes of each chord here and in xterm, in the modes the program asks for.
  void expectChordsAsInXterm(const std::string& modes, std::span<const char* const> chords) {
    const std::vector<std::string> theirs = bytesInXterm(modes, chords);
    ASSERT_EQ(theirs.size(), chords.size()) << "xterm logged fewer chords";
    const std::vector<std::string> ours = bytesInOurTerminal(modes, chords);
    ASSERT_EQ(ours.size(), chords.size()) << "the terminal logged fewer chords";
    for (size_t i = 0; i < chords.size(); ++i) {
      EXPECT_EQ(hex(ours[i]), hex(theirs[i])) << chords[i] << " after \"" << modes << '"';
    }
  }

  static std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
      out += {kDigits[b >> 4], kDigits[b & 15], ' '};
    }
    return out;
  }

  testing::TempHome home;
  testing::VirtualDisplay display;
  std::unique_ptr<app::App> app;
  std::unique_ptr<AppView> view;
  toolkit::Application gui;
  std::atomic<int> framesDrawn{0};
};

TEST_F(RealWindow, ALocalTerminalShowsColoursAndChineseText) {
  Run([&] {
    ASSERT_TRUE(openTerminalRunning(
        R"(printf '\033[41m  red  \033[0m \033[1;32m绿色中文\033[0m\n'; echo done-$((2*21)))",
        "done-42"));
    const auto theme = toolkit::terminal::ColorTheme::Dark();
    auto drawn = [&](const testing::Screenshot& shot) {
      return shows(shot, theme.ansi[1], 240, 1120, 80, 600) &&
             shows(shot, Color::Hex(0x22C55E), 250, 700, 40, 70);
    };
    auto shot = capture("terminal_window.png", drawn);
    ASSERT_TRUE(shot.has_value());
    EXPECT_TRUE(drawn(*shot)) << "a red background in the terminal and the 已连接 pill";
    EXPECT_TRUE(shows(*shot, theme.background, 240, 1120, 100, 600)) << "the terminal";
    EXPECT_NE(onUI([&] { return screenOf(1); }).find("绿色中文"), std::string::npos);
  });
}

// Characters the carried fonts lack come from the installed ones: an emoji in its own colours,
// Braille in the text's; an underline takes the colour the program gave it.
TEST_F(RealWindow, EmojiInColourBrailleAndAColouredUnderline) {
  Run([&] {
    ASSERT_TRUE(openTerminalRunning(
        R"(clear; printf '\360\237\231\202 \342\243\277 \033[4;58;2;1;2;250munder\033[0m\n'; )"
        R"(echo done-$((2*21)))",
        "done-42"));
    auto term = onUI([&] {
      std::lock_guard lock(view->tabs[1].Session->mu);
      return view->tabs[1].Session->Term;
    });
    // The first row: the emoji in columns 0 and 1, Braille in 3, the underlined word from 5.
    auto [left, top, cell, height] = onUI([&] {
      return std::tuple<int, int, float, int>(static_cast<int>(term->gridX),
                                              static_cast<int>(term->gridY), term->cellWidth,
                                              static_cast<int>(term->cellHeight));
    });
    auto column = [&](float c) { return left + static_cast<int>(c * cell); };
    auto count = [&](const testing::Screenshot& shot, int fromCol, int toCol, auto&& wanted) {
      int n = 0;
      for (int y = top; y < top + height; ++y) {
        for (int x = column(static_cast<float>(fromCol)); x < column(static_cast<float>(toCol));
             ++x) {
          const std::uint32_t p = shot.At(x, y);
          n += wanted(static_cast<int>(p >> 16), static_cast<int>((p >> 8) & 0xFF),
                      static_cast<int>(p & 0xFF))
                   ? 1
                   : 0;
        }
      }
      return n;
    };
    auto yellow = [](int r, int g, int b) { return r > 180 && g > 140 && b < 100; };
    auto light = [](int r, int g, int b) { return r > 120 && g > 120 && b > 120; };
    auto drawn = [&](const testing::Screenshot& shot) {
      return count(shot, 0, 2, yellow) >= 10 && count(shot, 3, 4, light) >= 4 &&
             shows(shot, Color{1, 2, 250, 255}, column(5), column(10), top, top + height);
    };
    auto shot = capture("terminal_glyphs.png", drawn);
    ASSERT_TRUE(shot.has_value());
    EXPECT_GE(count(*shot, 0, 2, yellow), 10) << "the emoji in its own yellow";
    EXPECT_GE(count(*shot, 3, 4, light), 4) << "Braille dots in the text's colour";
    EXPECT_TRUE(shows(*shot, Color{1, 2, 250, 255}, column(5), column(10), top, top + height))
        << "the underline in the program's colour";
  });
}

TEST_F(RealWindow, FourTerminalsTileInTheGridWithTheActivePaneMarked) {
  Run([&] {
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(openTerminalRunning("echo pane-$((" + std::to_string(i) + "*11))",
                                      "pane-" + std::to_string(i * 11)));
    }
    onUI([this] {
      view->SetLayoutMode(LayoutGrid4);
      return true;
    });
    auto activeBorder = [&](const testing::Screenshot& shot) {
      return shows(shot, view->theme.Accent, 240, 1120, 36, 700);
    };
    auto shot = capture("workspace_grid.png", activeBorder);
    ASSERT_TRUE(shot.has_value());
    EXPECT_TRUE(activeBorder(*shot)) << "the active pane";
    onUI([this] {
      view->SetLayoutMode(LayoutSplit2);
      return true;
    });
    auto twoPanes = [&](const testing::Screenshot& shot) {
      return !shows(shot, palette.terminalBorder, 300, 600, 355, 375);  // no row divider
    };
    shot = capture("workspace_split.png", twoPanes);
    ASSERT_TRUE(shot.has_value());
    EXPECT_TRUE(twoPanes(*shot));
    EXPECT_TRUE(activeBorder(*shot));
  });
}

TEST_F(RealWindow, AQuickCtrlCStopsAFloodEveryTime) {
  Run([&] {
    ASSERT_TRUE(openTerminalRunning("echo ready-$((6*7))", "ready-42"));
    ASSERT_TRUE(display.Focus("Corvane"));
    const std::string zeros(40, '0');
    for (int i = 1; i <= 20; ++i) {
      sendLine(1, "clear; yes \"$(printf %080d 0)\"");
      ASSERT_TRUE(testing::WaitFor([&] {  // this round's flood, not the last one's
        const std::string screen = screenOf(1);
        return screen.find(zeros) != std::string::npos &&
               screen.find("stopped-") == std::string::npos;
      }));
      ASSERT_TRUE(display.PressKeys("ctrl+c"));  // down and up a few milliseconds apart
      ASSERT_TRUE(testing::WaitFor([&] { return screenOf(1).find("^C") != std::string::npos; }))
          << "Ctrl+C number " << i << " was lost";
      // The interrupt flushes what was typed before it reached the terminal, so the check is
      // typed only now; its echo shows the sum unworked, its output the number.
      sendLine(1, "echo stopped-$((1000+" + std::to_string(i) + "))");
      const std::string stopped = "stopped-" + std::to_string(1000 + i);
      ASSERT_TRUE(testing::WaitFor([&] { return screenOf(1).find(stopped) != std::string::npos; }))
          << "the flood went on after Ctrl+C number " << i << ":\n"
          << screenOf(1);
    }
  });
}

// The desktop's question box stands in for zenity here and answers once the test says so.
TEST_F(RealWindow, TheWindowKeepsDrawingWhileTheDesktopAsks) {
  const std::filesystem::path bin = home.Path() / "bin";
  const std::filesystem::path answered = home.Path() / "answered";
  std::filesystem::create_directories(bin);
  testing::WriteBytes(bin / "zenity", "#!/bin/sh\nwhile [ ! -e '" + answered.string() +
                                          "' ]; do sleep 0.05; done\nexit 0\n");
  std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
  testing::ScopedEnv path{"PATH", bin.string() + ":" + std::getenv("PATH")};
  Run([&] {
    ASSERT_TRUE(openTerminalRunning("echo ready-$((6*7))", "ready-42"));
    std::atomic<int> answer{-2};
    onUI([&] {
      view->ask({.title = "t", .message = "m", .buttons = {"是", "否"}, .cancelButton = 1},
                [&answer](std::optional<int> chosen) { answer = chosen.value_or(-1); });
      return true;
    });
    const int before = framesDrawn;
    sendLine(1, "echo asked-$((6*7))");
    EXPECT_TRUE(
        testing::WaitFor([&] { return screenOf(1).find("asked-42") != std::string::npos; }));
    EXPECT_TRUE(testing::WaitFor([&] { return framesDrawn > before; }));
    EXPECT_EQ(answer, -2) << "answered before the box was";
    testing::WriteBytes(answered, "");
    EXPECT_TRUE(testing::WaitFor([&] { return answer == 0; })) << answer;
  });
}

TEST_F(RealWindow, DoubleClickSelectsAPathAndCtrlShiftFSearchesTheHistory) {
  Run([&] {
    ASSERT_TRUE(openTerminalRunning("clear; echo /usr/share/doc-$((6*7)) ok", "doc-42 ok"));
    ASSERT_TRUE(display.Focus("Corvane"));
    auto term = onUI([&] {
      std::lock_guard lock(view->tabs[1].Session->mu);
      return view->tabs[1].Session->Term;
    });
    // After the clear the output is the first row; its path starts at the first column.
    auto [x, y] = onUI([&] {
      return std::pair<int, int>(static_cast<int>(term->gridX + term->cellWidth * 4.5f),
                                 static_cast<int>(term->gridY + term->cellHeight * 0.5f));
    });
    ASSERT_TRUE(display.Click("Corvane", x, y, 2));
    ASSERT_TRUE(waitOnUI([&] { return term->SelectedText() == "/usr/share/doc-42"; }))
        << onUI([&] { return term->SelectedText(); });
    capture("terminal_word_selected.png", [](const testing::Screenshot&) { return true; });

    ASSERT_TRUE(display.PressKeys("ctrl+shift+f"));
    ASSERT_TRUE(waitOnUI([&] { return term->search.open; }));
    ASSERT_TRUE(display.Type("doc-"));
    ASSERT_TRUE(waitOnUI([&] { return term->search.matches.size() == 1; }))
        << onUI([&] { return term->search.query; });
    capture("terminal_search.png", [](const testing::Screenshot&) { return true; });
    ASSERT_TRUE(display.PressKeys("Escape"));
    ASSERT_TRUE(waitOnUI([&] { return !term->search.open; }));
    EXPECT_EQ(screenOf(1).find("doc-doc-"), std::string::npos) << "the query reached the shell";
  });
}

// The pointer is moved, never clicked: some X servers update the desktop-wide pointer only on
// clicks, and hovering must follow motion alone.
TEST_F(RealWindow, HoldingCtrlOverALinkUnderlinesItUntilCtrlIsLetGo) {
  Run([&] {
    ASSERT_TRUE(openTerminalRunning("clear; echo https://example.org/x-$((6*7))", "x-42"));
    ASSERT_TRUE(display.Focus("Corvane"));
    auto term = onUI([&] {
      std::lock_guard lock(view->tabs[1].Session->mu);
      return view->tabs[1].Session->Term;
    });
    // The link is the first row's first 24 cells; its underline runs along the row's bottom.
    struct Place {
      int x0, x1, y0, y1, pointerX, pointerY;
    };
    const Place at = onUI([&] {
      const float bottom = term->gridY + term->cellHeight;
      return Place{static_cast<int>(term->gridX),
                   static_cast<int>(term->gridX + term->cellWidth * 24),
                   static_cast<int>(bottom - 3),
                   static_cast<int>(bottom + 1),
                   static_cast<int>(term->gridX + term->cellWidth * 10.5f),
                   static_cast<int>(term->gridY + term->cellHeight * 0.5f)};
    });
    ASSERT_TRUE(display.MoveTo("Corvane", at.pointerX, at.pointerY));
    auto plain =
        capture("terminal_link_plain.png", [](const testing::Screenshot&) { return true; });
    ASSERT_TRUE(plain);
    // How many pixels along the row's bottom differ from the plain window.
    auto changedAlongBottom = [&](const testing::Screenshot& shot) {
      int most = 0;
      for (int y = at.y0; y < at.y1; ++y) {
        int changed = 0;
        for (int x = at.x0; x < at.x1; ++x) {
          changed += shot.At(x, y) != plain->At(x, y) ? 1 : 0;
        }
        most = std::max(most, changed);
      }
      return most;
    };
    const int linkWidth = at.x1 - at.x0;
    ASSERT_TRUE(display.HoldKey("ctrl", true));
    auto underlined = capture("terminal_link_underlined.png", [&](const testing::Screenshot& s) {
      return changedAlongBottom(s) > linkWidth / 2;
    });
    ASSERT_TRUE(display.HoldKey("ctrl", false));
    ASSERT_TRUE(underlined);
    EXPECT_GT(changedAlongBottom(*underlined), linkWidth / 2);
    auto released = capture("terminal_link_released.png", [&](const testing::Screenshot& s) {
      return changedAlongBottom(s) == 0;
    });
    ASSERT_TRUE(released);
    EXPECT_EQ(changedAlongBottom(*released), 0);
  });
}

// Everyday chords, as xdotool names them. Left out: what either window keeps for itself (Shift
// with Page Up, Page Down and Insert, Ctrl+Shift+C, V and F, Alt+1, 2 and 4), what Linux
// terminals keep for font size and tabs (Ctrl with = - 0, Page Up or Page Down), Ctrl+Alt
// with a function key (the X server's console switch) and q, which ends each chord in the log.
constexpr const char* kEverydayChords[] = {
    "Tab",
    "shift+Tab",
    "Return",
    "shift+Return",
    "ctrl+Return",
    "alt+Return",
    "ctrl+shift+Return",
    "ctrl+alt+Return",
    "BackSpace",
    "shift+BackSpace",
    "ctrl+BackSpace",
    "alt+BackSpace",
    "ctrl+alt+BackSpace",
    "Escape",
    "alt+Escape",
    "ctrl+Escape",
    "space",
    "ctrl+space",
    "alt+space",
    "ctrl+a",
    "ctrl+b",
    "ctrl+c",
    "ctrl+d",
    "ctrl+e",
    "ctrl+h",
    "ctrl+j",
    "ctrl+l",
    "ctrl+m",
    "ctrl+r",
    "ctrl+s",
    "ctrl+u",
    "ctrl+w",
    "ctrl+z",
    "ctrl+shift+a",
    "ctrl+bracketleft",
    "ctrl+backslash",
    "ctrl+bracketright",
    "ctrl+shift+6",
    "ctrl+shift+minus",
    "ctrl+slash",
    "ctrl+shift+slash",
    "ctrl+grave",
    "ctrl+1",
    "ctrl+2",
    "ctrl+3",
    "ctrl+4",
    "ctrl+5",
    "ctrl+6",
    "ctrl+7",
    "ctrl+8",
    "ctrl+9",
    "ctrl+period",
    "ctrl+comma",
    "ctrl+semicolon",
    "ctrl+apostrophe",
    "ctrl+shift+1",
    "ctrl+shift+2",
    "alt+a",
    "alt+z",
    "alt+shift+a",
    "alt+3",
    "alt+period",
    "alt+slash",
    "alt+shift+1",
    "ctrl+alt+a",
    "ctrl+alt+bracketleft",
    "ctrl+alt+slash",
    "a",
    "shift+a",
    "shift+1",
    "Up",
    "Down",
    "Right",
    "Left",
    "Home",
    "End",
    "Prior",
    "Next",
    "Insert",
    "Delete",
    "shift+Up",
    "shift+Left",
    "shift+Home",
    "shift+End",
    "shift+Delete",
    "ctrl+Up",
    "ctrl+Right",
    "ctrl+Home",
    "ctrl+End",
    "ctrl+Insert",
    "ctrl+Delete",
    "alt+Up",
    "alt+Left",
    "alt+Prior",
    "alt+Next",
    "alt+Delete",
    "ctrl+shift+Up",
    "ctrl+alt+Left",
    "alt+shift+Up",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "shift+F1",
    "shift+F5",
    "shift+F12",
    "ctrl+F1",
    "ctrl+F5",
    "alt+F4",
    "alt+F12",
    "ctrl+shift+F2",
};

// With application cursor keys and each modifyOtherKeys level a program may ask for. Shift
// alone with a letter is left out: here it types the letter, as the input method gives it.
constexpr const char* kRequestedChords[] = {
    "Up",
    "Home",
    "End",
    "ctrl+Up",
    "Return",
    "shift+Return",
    "ctrl+Return",
    "alt+Return",
    "ctrl+alt+Return",
    "BackSpace",
    "shift+BackSpace",
    "ctrl+BackSpace",
    "ctrl+shift+BackSpace",
    "Escape",
    "alt+Escape",
    "ctrl+space",
    "ctrl+a",
    "ctrl+shift+a",
    "alt+a",
    "ctrl+alt+a",
    "ctrl+1",
    "ctrl+shift+1",
    "ctrl+2",
    "ctrl+slash",
    "ctrl+shift+slash",
    "ctrl+semicolon",
    "ctrl+alt+semicolon",
    "ctrl+shift+minus",
    "shift+1",
};

TEST_F(RealWindow, ChordsSendWhatXtermSends) {
  Run([&] {
    ASSERT_TRUE(openTerminalRunning("echo ready-$((6*7))", "ready-42"));
    expectChordsAsInXterm("", kEverydayChords);
    expectChordsAsInXterm("\\033[?1h\\033[>4;1m", kRequestedChords);
    expectChordsAsInXterm("\\033[>4;2m", kRequestedChords);
  });
}

// bash beside the sidebar, as people use it: Tab completes and lists, and after a dialog goes
// the terminal has the keyboard again.
TEST_F(RealWindow, TabCompletesInBashBesideTheSidebarAndTypingFollowsAClosedDialog) {
  for (const char* name : {"tabfile-a", "tabfile-b"}) {
    testing::WriteBytes(home.Path() / name, "");
  }
  Run([&] {
    ASSERT_TRUE(openTerminalRunning("cd; exec env PS1='bash-$((6*7))> ' bash --norc --noprofile",
                                    "bash-42>"));
    ASSERT_TRUE(display.Focus("Corvane"));
    auto term = onUI([&] {
      std::lock_guard lock(view->tabs[1].Session->mu);
      return view->tabs[1].Session->Term;
    });
    auto [x, y] = onUI([&] {
      return std::pair<int, int>(static_cast<int>(term->gridX + term->cellWidth * 20),
                                 static_cast<int>(term->gridY + term->cellHeight * 10));
    });
    ASSERT_TRUE(display.Click("Corvane", x, y, 1));  // a fresh tab once worked until a click
    auto screenShows = [&](const std::string& text) {
      return testing::WaitFor([&] { return screenOf(1).find(text) != std::string::npos; });
    };

    ASSERT_TRUE(display.Type("touc"));
    ASSERT_TRUE(display.PressKeys("Tab"));
    ASSERT_TRUE(display.Type("tabbed-$((6*7))") && display.PressKeys("Return"));
    EXPECT_TRUE(testing::WaitFor([&] {
      return std::filesystem::exists(home.Path() / "tabbed-42");
    })) << screenOf(1);
    ASSERT_TRUE(display.Type("ls tabfile-"));
    ASSERT_TRUE(display.PressKeys("Tab"));
    ASSERT_TRUE(display.PressKeys("Tab"));
    EXPECT_TRUE(screenShows("tabfile-a  tabfile-b")) << "the second Tab lists:\n" << screenOf(1);
    ASSERT_TRUE(display.Type("b; echo listed-$((6*7))") && display.PressKeys("Return"));
    EXPECT_TRUE(screenShows("listed-42")) << screenOf(1);
    capture("bash_tab_completion.png", [](const testing::Screenshot&) { return true; });

    onUI([&] {
      view->openSettingsModal();
      return true;
    });
    ASSERT_TRUE(waitOnUI([&] { return view->dialogOpen(); }));
    ASSERT_TRUE(display.Click("Corvane", 10, 710, 1));  // outside the dialog
    ASSERT_TRUE(waitOnUI([&] { return !view->dialogOpen(); }));
    ASSERT_TRUE(display.Type("echo after-$((6*7))") && display.PressKeys("Return"));
    EXPECT_TRUE(screenShows("after-42")) << screenOf(1);
    EXPECT_EQ(onUI([&] { return view->hostList.searchQuery; }), "");
  });
}

TEST_F(RealWindow, TheHostDialogsShowTheirErrorBoxAndFields) {
  Run([&] {
    onUI([&] {
      view->openCreateModal();
      view->hostForm.formAuthType = "key";
      view->hostForm.formName = "生产网关";
      view->hostForm.formPort = "70000";
      view->saveHostForm();
      return true;
    });
    const Color errorBox = Color::Hex(0xFEE2E2);
    auto boxed = [&](const testing::Screenshot& shot) {
      return shows(shot, errorBox, 300, 820, 100, 570);  // the dialog is tall: it starts high
    };
    auto form = capture("host_form_dialog.png", boxed);
    ASSERT_TRUE(form.has_value());
    EXPECT_TRUE(boxed(*form)) << "the message's box";
    onUI([&] {
      view->hostForm.modalOpen = false;
      view->openQuickConnectModal();
      view->submitQuickConnect();
      view->quickConnect.quickConnectTarget = "ssh -p 2222 admin@10.0.0.5";
      view->syncQuickConnectFieldsFromTarget();
      return true;
    });
    // Quick connect has no switch where the host form has its authentication kinds.
    auto quickShown = [&](const testing::Screenshot& shot) {
      return boxed(shot) && !shows(shot, view->theme.SurfacePressed, 340, 780, 250, 285);
    };
    auto quick = capture("quick_connect_dialog.png", quickShown);
    ASSERT_TRUE(quick.has_value());
    EXPECT_TRUE(quickShown(*quick));
  });
}

}  // namespace
}  // namespace corvane::ui
