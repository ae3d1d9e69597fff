/*
 * Tests a local shell run over plain pipes. With no terminal driver between, the connection itself
 * echoes keys, edits the line and sends it on Enter. Most cases start /bin/sh with a script that
 * records its input or prints something fixed, then compare what the view would show, what the
 * shell received, and what the connection remembers, such as prompt and directory. The shown text
 * is gathered by a thread, so checks poll for it. The last cases cover the choice of a shell from
 * the type asked for, the environment and the PATH.
 */
#include "session/pipe_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "assets/natives.h"
#include "platform/process.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScopedEnv;
using testing::WaitFor;

// A pipe shell over a stand-in shell, with a thread collecting everything the view would show.
class Shell {
 public:
  explicit Shell(pipeConn::Setup setup) {
    auto started = pipeConn::Start(std::move(setup));
    EXPECT_TRUE(started) << started.error().Message();
    conn = std::move(*started);
    reader = std::thread([this] {
      std::array<char, 512> buffer{};
      for (;;) {
        // May block for long, so it runs without the lock. An error or zero bytes ends the loop.
        auto n = conn->Read(buffer.data(), buffer.size());
        if (!n || *n == 0) {
          break;
        }
        std::lock_guard lock(mu);
        shown.append(buffer.data(), *n);
      }
      std::lock_guard lock(mu);
      // Set after the last bytes were added, so once Ended() is true, Shown() is complete.
      ended = true;
    });
  }
  ~Shell() {
    // Closing makes the blocked Read return. Without it the join would wait for as long as the
    // shell runs.
    conn->Close();
    reader.join();
  }
  std::string Shown() const {
    std::lock_guard lock(mu);
    return shown;
  }
  bool Ended() const {
    std::lock_guard lock(mu);
    return ended;
  }
  bool Shows(const std::string& text) const {
    // Compares the whole text and not a part of it, so one stray byte in the echo fails the case.
    return WaitFor([&] { return Shown() == text; });
  }
  void Type(std::string_view keys) { EXPECT_TRUE(conn->Write(keys)) << keys; }

  std::shared_ptr<pipeConn> conn;

 private:
  mutable std::mutex mu;
  std::string shown;
  bool ended = false;
  std::thread reader;
};

// A shell that keeps every byte it is given in a file and prints nothing, so what the view
// shows is the echo alone.
pipeConn::Setup recording(const fs::path& file, std::string workDir = "") {
  // An ignored signal stays ignored across exec, so cat outlives Ctrl+C too. The redirection makes
  // the file after the trap is set, which lets a case take the file as the sign that the shell is
  // ready.
  return {{{"/bin/sh", "-c", "trap '' INT; exec cat > '" + file.string() + "'"}, true},
          std::move(workDir),
          65001,
          {}};
}

pipeConn::Setup printing(const std::string& script, std::uint32_t codePage = 65001) {
  // The shell is not marked as UTF-8, so its output is read in the given code page.
  return {{{"/bin/sh", "-c", script}, false}, "", codePage, {}};
}

class PipeShellTest : public ::testing::Test {
 protected:
  // SIGPIPE as a program has it by default: a write to a shell that has gone must not end us.
  void SetUp() override { previous = std::signal(SIGPIPE, SIG_DFL); }
  void TearDown() override { std::signal(SIGPIPE, previous); }
  void (*previous)(int) = SIG_DFL;
  bool received(const std::string& bytes) const {
    return WaitFor([&] { return ReadBytes(file) == bytes; });
  }
  testing::TempHome home;
  // Uses `home`, which therefore has to be declared above it.
  fs::path file = home.Path() / "received";
};

TEST_F(PipeShellTest, TheLineDisciplineEchoesEditsAndSendsWholeLines) {
  struct Case {
    const char* what;
    std::string keys;
    std::string shown;
    std::string received;
  };
  // In the first case 中 fills two columns, so its backspace goes back two, blanks two and goes
  // back two again. The "a" takes one of each, and the next backspace finds the line empty and
  // echoes nothing. Enter is echoed as \r\n but sent as \n, and a typed \r\n, as after "ls",
  // counts as one Enter.
  const Case cases[] = {
      {"backspace by display width, nothing on an empty line",
       "中\x7f"
       "a\x7f\x7f"
       "ok\r",
       "中\b\b  \b\b"
       "a\b \b"
       "ok\r\n",
       "ok\n"},
      {"backspace as ^H too", "ab\bc\r", "ab\b \bc\r\n", "ac\n"},
      {"cursor and function keys do nothing", "\x1b[A\x1b[1;5D\x1bOPls\r\n", "ls\r\n", "ls\n"},
      {"other control keys do nothing", "\x01x\x02\r", "x\r\n", "x\n"},
      {"Ctrl+C drops the line",
       "abc\x03"
       "d\r",
       "abc^C\r\nd\r\n", "d\n"},
      {"two lines in one write", "a\rb\n", "a\r\nb\r\n", "a\nb\n"},
  };
  for (const Case& c : cases) {
    // Otherwise the wait below would find the file of the round before and type too early.
    fs::remove(file);
    Shell shell(recording(file));
    // The file appears once the shell ignores Ctrl+C and its cat is reading.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(file); })) << c.what;
    shell.Type(c.keys);
    EXPECT_TRUE(shell.Shows(c.shown)) << c.what << ": " << ::testing::PrintToString(shell.Shown());
    EXPECT_TRUE(received(c.received)) << c.what << ": " << ReadBytes(file);
  }
}

TEST_F(PipeShellTest, AShellOfTheLocaleCharsetGetsItsLinesConverted) {
  pipeConn::Setup setup = recording(file);
  // Only with this off does the code page count: 中文 then reaches the shell as D6 D0 CE C4.
  setup.shell.utf8 = false;
  setup.codePage = 936;
  Shell shell(std::move(setup));
  // No wait for the file is needed without a Ctrl+C. The pipe keeps the line until cat reads it.
  shell.Type("echo 中文\r");
  EXPECT_TRUE(received("echo \xD6\xD0\xCE\xC4\n")) << ReadBytes(file);
}

TEST_F(PipeShellTest, OutputArrivesWithCrLfConvertedAndThePromptRemembered) {
  struct Case {
    std::string script;
    std::uint32_t codePage;
    std::string shown;
    std::string prompt;
  };
  // The prompt is the text after the last line end, so output that closes with a newline leaves
  // none. The octal bytes are 中文 in code page 936. The pause in the last script lets the prompt
  // come in a read of its own.
  const Case cases[] = {
      {"printf 'one\\ntwo\\r\\nthree\\n'", 65001, "one\r\ntwo\r\nthree\r\n", ""},
      {"printf '\\326\\320\\316\\304\\n$ '", 936, "中文\r\n$ ", "$ "},
      {"printf 'a\\n'; sleep 0.1; printf 'b> '", 65001, "a\r\nb> ", "b> "},
  };
  for (const Case& c : cases) {
    Shell shell(printing(c.script, c.codePage));
    // After the end no more text can come, so the plain comparisons below need no polling.
    ASSERT_TRUE(WaitFor([&] { return shell.Ended(); })) << c.script;
    EXPECT_EQ(shell.Shown(), c.shown) << c.script;
    EXPECT_EQ(shell.conn->LastPrompt(), c.prompt) << c.script;
  }
}

TEST_F(PipeShellTest, CdIsFollowedForCompletion) {
  const fs::path root = home.Path() / "work";
  fs::create_directories(root / "a b" / "c");
  fs::create_directories(root / "x");
  // The shell here is only cat, which never runs a cd. The directory must come from reading the
  // typed lines.
  Shell shell(recording(file, root.string()));
  struct Step {
    std::string line;
    fs::path dir;
  };
  // The steps build on each other. From "work/a b/c", "../../x/" climbs to "work" and goes down
  // into "x", without the closing slash. A folder that is missing, or a command that merely starts
  // with "cd", leaves the directory alone.
  const Step steps[] = {
      {"cd x", root / "x"},
      {"cd ..", root},
      {"  cd   'a b/c'  ", root / "a b" / "c"},
      {"cd ../../x/", root / "x"},
      {"cd missing", root / "x"},
      {"cdx ..", root / "x"},
      {"cd " + (root / "a b").string(), root / "a b"},
      {"cd /no/such/folder", root / "a b"},
      {"cd", home.Path()},
      {"cd \"" + root.string() + "\"", root},
      {"cd ~", home.Path()},
  };
  for (const Step& step : steps) {
    shell.Type(step.line + "\r");
    // Read at once, without polling: the directory must be up to date when Write returns.
    EXPECT_EQ(shell.conn->WorkDir(), step.dir.string()) << step.line;
  }
}

TEST_F(PipeShellTest, TabCompletesAndListsUnderTheLineWithThePrompt) {
  const fs::path root = home.Path() / "work";
  fs::create_directories(root / "alps");
  testing::WriteBytes(root / "alpha.txt", "");
  pipeConn::Setup setup = recording(file, root.string());
  // Element 2 is the script after "-c". This one prints a prompt before it starts recording.
  setup.shell.argv[2] = "printf 'work> '; exec cat > '" + file.string() + "'";
  Shell shell(std::move(setup));
  // The listing repeats the prompt, so it must have arrived before Tab is typed.
  ASSERT_TRUE(WaitFor([&] { return shell.conn->LastPrompt() == "work> "; }));
  // "alpha.txt" and "alps/" share "alp", so Tab adds the "p", lists both names and shows the
  // prompt and the line again.
  shell.Type("cat al\t");
  EXPECT_TRUE(shell.Shows("work> cat alp\r\nalpha.txt    alps/\r\nwork> cat alp"))
      << ::testing::PrintToString(shell.Shown());
  // The "s" leaves one match, and Tab adds its slash. The shell sees only the finished line.
  shell.Type("s\t\r");
  EXPECT_TRUE(received("cat alps/\n")) << ReadBytes(file);
}

TEST_F(PipeShellTest, WithoutAPromptTheListingShowsTheDefaultOne) {
  fs::create_directories(home.Path() / "w" / "s1");
  fs::create_directories(home.Path() / "w" / "s2");
  Shell shell(recording(file, (home.Path() / "w").string()));
  // After the semicolon a new, empty word begins, so both folders are listed. The line comes back
  // unchanged, although both names start with "s".
  shell.Type("ls;\t");
  EXPECT_TRUE(shell.Shows("ls;\r\ns1/         s2/\r\n~ # ls;")) << shell.Shown();
}

TEST_F(PipeShellTest, ATakenOverLineNeverReachesTheShell) {
  std::vector<std::string> offered;
  pipeConn::Setup setup = recording(file);
  // Returning true takes the line over. The callback is asked about every finished line, as the
  // comparison at the end shows.
  setup.onIntercept = [&](const std::string& line) {
    offered.push_back(line);
    return line.starts_with("ssh ");
  };
  Shell shell(std::move(setup));
  // Both lines go in one write, so taking over the first must not swallow the second.
  shell.Type("ssh ops@10.0.0.1\rls\r");
  EXPECT_TRUE(received("ls\n")) << ReadBytes(file);
  EXPECT_TRUE(
      shell.Shows("ssh ops@10.0.0.1\r\n[Corvane] 已识别 SSH 命令，正在为您开启原生连接...\r\n"
                  "ls\r\n"))
      << shell.Shown();
  EXPECT_EQ(offered, (std::vector<std::string>{"ssh ops@10.0.0.1", "ls"}));
}

TEST_F(PipeShellTest, CtrlCInterruptsTheRunningCommand) {
  // Unlike the recording shell, this one does not ignore the interrupt, so Ctrl+C can end it.
  Shell shell(printing("sleep 60"));
  // An interrupt the shell takes before it started `sleep` would only end the shell after it.
  ASSERT_TRUE(WaitFor([] { return testing::RunsUnder("sleep", ::getpid()); }));
  shell.Type("\x03");
  EXPECT_TRUE(WaitFor([&] { return shell.Ended(); }));
  EXPECT_EQ(shell.Shown(), "^C\r\n");
}

TEST_F(PipeShellTest, CloseEndsTheShellOnceAndRefusesInput) {
  Shell shell(printing("sleep 60"));
  shell.conn->Close();
  // A second Close must do no harm, and the destructor of Shell adds a third.
  shell.conn->Close();
  EXPECT_TRUE(WaitFor([&] { return shell.Ended(); }));
  EXPECT_FALSE(shell.conn->Write("x"));
}

TEST_F(PipeShellTest, ALineForAShellThatHasGoneFails) {
  Shell shell(printing("exit 0"));
  ASSERT_TRUE(WaitFor([&] { return shell.Ended(); }));
  // The fixture leaves SIGPIPE at its default, which would end the process. Getting an error back
  // shows that the write does not raise it.
  auto sent = shell.conn->Write("echo late\r");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "write: Broken pipe");
}

TEST_F(PipeShellTest, AShellThatCannotStartNamesItself) {
  auto started = pipeConn::Start({{{"/no/such/shell", "-i"}, true}, "", 65001, {}});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().Message(),
            "启动本地 Shell 失败 (/no/such/shell): No such file or directory");
}

// The carried BusyBox comes from a cache of the test's own.
class ShellChoiceTest : public ::testing::Test {
 protected:
  // TMPDIR already points to this folder, but nothing has made it yet.
  void SetUp() override { fs::create_directories(home.Path() / "tmp"); }
  testing::TempHome home;
  ScopedEnv cache{"XDG_CACHE_HOME", (home.Path() / "cache").string()};
  ScopedEnv temp{"TMPDIR", (home.Path() / "tmp").string()};
  // Without a value the variable is unset, so the environment of whoever runs the tests has no say
  // in the choice.
  ScopedEnv named{"CORVANE_BUSYBOX", std::nullopt};
  ScopedEnv chosen{"CORVANE_SHELL", std::nullopt};
  ScopedEnv login{"SHELL", "/bin/bash"};
};

TEST_F(ShellChoiceTest, ThePipeShellFollowsTheTypeThenTheVariable) {
  const std::string busybox = assets::natives::EnsureBusybox().value();
  // Shows that the cache variable was heeded and the user's own cache left alone.
  ASSERT_TRUE(busybox.starts_with(home.Path().string())) << busybox;
  const std::vector<std::string> carried = {busybox, "sh", "-l", "-i"};
  const std::string bash = platform::FindOnPath("bash").value();
  const std::string sh = platform::FindOnPath("sh").value();
  // PowerShell may not be installed. The table then expects the carried shell, and the UTF-8 flag
  // turns with it.
  const auto pwsh = platform::FindOnPath("pwsh");
  struct Case {
    std::string type;
    std::optional<std::string> variable;
    std::vector<std::string> argv;
    bool utf8;
  };
  // The type is compared without regard to case, outer spaces or ".exe". The variable decides only
  // where the type is empty or "auto", so "bash" wins over a variable of "cmd". Here "cmd" gives
  // the login shell, not marked as UTF-8, and an unknown type gives the carried one.
  const Case cases[] = {
      {"", std::nullopt, carried, true},
      {"auto", std::nullopt, carried, true},
      {"busybox", std::nullopt, carried, true},
      {" BusyBox.exe ", std::nullopt, carried, true},
      {"bash", std::nullopt, {bash, "-l", "-i"}, true},
      {"sh", std::nullopt, {sh, "-l", "-i"}, true},
      {"cmd", std::nullopt, {"/bin/bash", "-i"}, false},
      {"auto", "cmd", {"/bin/bash", "-i"}, false},
      {"", " CMD.EXE ", {"/bin/bash", "-i"}, false},
      {"bash", "cmd", {bash, "-l", "-i"}, true},
      {"PowerShell", std::nullopt, pwsh ? std::vector<std::string>{*pwsh, "-NoLogo"} : carried,
       !pwsh},
      {"fish-or-something", std::nullopt, carried, true},
  };
  for (const Case& c : cases) {
    ScopedEnv variable{"CORVANE_SHELL", c.variable};
    const ShellChoice choice = FindShell(c.type);
    EXPECT_EQ(choice.argv, c.argv) << c.type << " / " << c.variable.value_or("-");
    EXPECT_EQ(choice.utf8, c.utf8) << c.type << " / " << c.variable.value_or("-");
  }
}

TEST_F(ShellChoiceTest, APtySessionIgnoresTheVariableAndSkipsAStaleLoginShell) {
  const std::string bash = platform::FindOnPath("bash").value();
  ScopedEnv variable{"CORVANE_SHELL", "busybox"};
  EXPECT_EQ(ResolveShell(""), std::vector<std::string>{"/bin/bash"});
  EXPECT_EQ(ResolveShell("auto"), std::vector<std::string>{"/bin/bash"});
  EXPECT_EQ(ResolveShell("cmd"), std::vector<std::string>{"/bin/bash"});
  // An unknown name is passed on as the program to run, where FindShell falls back to the carried
  // shell.
  EXPECT_EQ(ResolveShell("no-such-shell"), std::vector<std::string>{"no-such-shell"});
  EXPECT_EQ(ResolveShell("busybox").at(0), assets::natives::EnsureBusybox().value());
  // Covers the fixture's value with a path that does not exist. ResolveShell then takes bash from
  // the PATH, and FindShell's "cmd" takes /bin/sh.
  ScopedEnv stale{"SHELL", "/gone/zsh"};
  EXPECT_EQ(ResolveShell(""), std::vector<std::string>{bash});
  EXPECT_EQ(FindShell("cmd").argv, (std::vector<std::string>{"/bin/sh", "-i"}));
}

}  // namespace
}  // namespace corvane::session
