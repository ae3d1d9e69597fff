// `cat` of a 50 MiB text file in a terminal of 160×48 cells, from starting the terminal until it
// has shown the last line and closed: ours (a window of the toolkit's terminal element, drawing
// frames as the program does) beside st, urxvt and xterm, all on one Xvfb display, with one font
// (JetBrains Mono, 13 px). Each runs the same script: cat the file, ask for the cursor position,
// wait for the answer and leave a file behind. A terminal answers only after it has processed
// everything before the question, so a run counts once that file is there, however the terminal
// ends (st may report an error when its shell is gone before it notices). Start-up alone (the
// same script with an empty file) is measured too and taken off. Runs alternate between the
// terminals; medians of three. A terminal that is not installed is skipped.
//
// Usage: corvane_bench_terminal_e2e
//        corvane_bench_terminal_e2e --window WIDTH HEIGHT FILE DONE MARKER   (ours, as measured)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/temp_home.h"
#include "support/virtual_display.h"
#include "terminal_support.h"

extern char** environ;

namespace {

using namespace corvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCols = 160;
constexpr int kRows = 48;
constexpr size_t kFileBytes = 50u << 20;
constexpr int kRuns = 3;
constexpr auto kTimeout = 180s;
constexpr const char* kMarker = "the-last-line-of-the-file";
constexpr const char* kScript =
    "stty -echo -icanon min 1 time 0; cat \"$1\"; printf '\\033[6n'; "
    "dd bs=1 count=1 >/dev/null 2>&1; : >\"$2\"";

// Lines of 20 to 150 columns of plain text, numbered, then the marker.
void writeTextFile(const std::string& path) {
  std::string text;
  text.reserve(kFileBytes + 256);
  std::uint64_t seed = 3;
  static constexpr std::string_view kFill =
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
      "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.";
  for (unsigned n = 0; text.size() < kFileBytes; ++n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    text += std::to_string(n) + ' ';
    text += kFill.substr((seed >> 40) % 20, 12 + (seed >> 33) % 130);
    text += '\n';
  }
  text += kMarker;
  text += '\n';
  std::ofstream(path, std::ios::binary) << text;
}

// Runs a terminal on the display and waits for it to end: seconds taken, nothing unless its
// script finished (and, for ours, it ended well).
std::optional<double> timeRun(const std::vector<std::string>& argv, const std::string& display,
                              const std::string& done, bool ours) {
  std::filesystem::remove(done);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view var(*e);
    if (!var.starts_with("DISPLAY=") && !var.starts_with("LANG=") && !var.starts_with("LC_ALL=")) {
      env.emplace_back(var);
    }
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("LANG=C.UTF-8");
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) {
      p.push_back(s.data());
    }
    p.push_back(nullptr);
    return p;
  };
  std::vector<std::string> args = argv;
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!ours) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  const auto start = Clock::now();
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return std::nullopt;
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - start > kTimeout) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::fprintf(stderr, "%s took longer than %llds\n", argv[0].c_str(),
                   static_cast<long long>(kTimeout.count()));
      return std::nullopt;
    }
    std::this_thread::sleep_for(200us);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!std::filesystem::exists(done) || (ours && (!WIFEXITED(status) || WEXITSTATUS(status)))) {
    std::fprintf(stderr, "%s ended with status %d before its script did\n", argv[0].c_str(),
                 status);
    return std::nullopt;
  }
  return seconds;
}

// Ours: the terminal element alone in a window, quitting after the first frame drawn once the
// script has ended.
int runWindow(float width, float height, const std::string& file, const std::string& done,
              const std::string& marker) {
  auto view = bench::RunTerminalWindow({.size = {width, height},
                                        .command = {"/bin/sh", "-c", kScript, "sh", file, done},
                                        .cols = kCols,
                                        .rows = kRows});
  if (!view) {
    std::fprintf(stderr, "%s\n", view.error().c_str());
    return 1;
  }
  if ((*view)->laidCols != kCols || (*view)->laidRows != kRows) {
    std::fprintf(stderr, "terminal laid out at %dx%d, not %dx%d\n", (*view)->laidCols,
                 (*view)->laidRows, kCols, kRows);
    return 1;
  }
  if (!marker.empty() && (*view)->ScreenText().find(marker) == std::string::npos) {
    std::fprintf(stderr, "the last line is not on screen:\n%s\n", (*view)->ScreenText().c_str());
    return 1;
  }
  return 0;
}

struct Terminal {
  std::string name;
  std::string exe;                   // empty: not installed
  std::vector<std::string> options;  // before the command; ours starts with --window
  std::vector<double> total{};
  std::vector<double> startup{};

  bool Ours() const { return options.front() == "--window"; }
  std::vector<std::string> Command(const std::string& file, const std::string& done,
                                   bool last) const {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), options.begin(), options.end());
    if (Ours()) {
      argv.insert(argv.end(), {file, done, last ? kMarker : ""});
    } else {
      argv.insert(argv.end(), {"-e", "/bin/sh", "-c", kScript, "sh", file, done});
    }
    return argv;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string_view(argv[1]) == "--window") {
    return runWindow(std::stof(argv[2]), std::stof(argv[3]), argv[4], argv[5], argv[6]);
  }
  signal(SIGPIPE, SIG_IGN);
  const toolkit::Vec2 box = bench::TerminalBox(kCols, kRows);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string grid = std::to_string(kCols) + "x" + std::to_string(kRows);
  const std::string font = "JetBrains Mono:pixelsize=13";
  auto installed = [](const char* name) { return platform::FindOnPath(name).value_or(""); };
  std::vector<Terminal> terminals = {
      {"corvane", self, {"--window", std::to_string(box.x), std::to_string(box.y)}},
      {"st", installed("st"), {"-g", grid, "-f", font}},
      {"urxvt", installed("urxvt"), {"-geometry", grid, "-fn", "xft:" + font}},
      {"xterm", installed("xterm"), {"-geometry", grid, "-fa", font}},
  };

  testing::TempDir dir;
  const std::string big = (dir.Path() / "big.txt").string();
  const std::string empty = (dir.Path() / "empty.txt").string();
  const std::string done = (dir.Path() / "done").string();
  writeTextFile(big);
  std::ofstream{empty};
  testing::VirtualDisplay display(1600, 1000);
  if (!display.Ready()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  for (int run = 0; run < kRuns; ++run) {
    for (auto& t : terminals) {
      if (t.exe.empty()) {
        continue;
      }
      if (auto s = timeRun(t.Command(empty, done, false), display.Name(), done, t.Ours())) {
        t.startup.push_back(*s);
      }
      if (auto s = timeRun(t.Command(big, done, true), display.Name(), done, t.Ours())) {
        t.total.push_back(*s);
      }
    }
  }
  std::printf(
      "terminal end to end: cat of a %zu MiB text file at %dx%d under Xvfb, start to "
      "close, median of %d\n",
      kFileBytes >> 20, kCols, kRows, kRuns);
  for (const auto& t : terminals) {
    if (t.exe.empty()) {
      std::printf("  %-8s not installed, skipped\n", t.name.c_str());
    } else if (t.total.empty() || t.startup.empty()) {
      std::printf("  %-8s failed\n", t.name.c_str());
    } else {
      std::printf("  %-8s %6.2f s   start-up and close %5.2f s   cat alone %6.2f s\n",
                  t.name.c_str(), median(t.total), median(t.startup),
                  median(t.total) - median(t.startup));
    }
  }
  return 0;
}
