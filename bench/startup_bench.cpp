// Start-up and idle, side by side with a bare Dear ImGui window: time from process start to the
// first frame presented and the resident memory then and once settled, a second later (median
// of 9 runs, each with a fresh HOME, on one Xvfb display), and the frames drawn during 5 idle
// seconds afterwards. Runs of the programs alternate, so that a busy machine weighs on all alike;
// the machine's speed drifts between minutes, so fewer runs leave the ratios uncertain.
//
// The bare window is measured twice. As built, its first frame is empty: Dear ImGui measures a
// new window in a hidden frame, so nothing is drawn until the second frame. Drawn, it is sized
// up front and its first frame shows it, as Corvane's shows its interface.
//
// Usage: corvane_bench_startup [program...]   (default: the bare window, drawn, and corvane)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/temp_home.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;
constexpr auto kSettle = 1s;
constexpr auto kIdle = 5s;

struct Run {
  double firstFrameMs = 0;
  double rssMb = 0;
  double settledRssMb = 0;
  int startupFrames = 0;
  int idleFrames = 0;
  std::string atlas;
};

double residentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) {
      return std::stod(line.substr(6)) / 1024;
    }
  }
  return 0;
}

int framesIn(const std::string& text) {
  int frames = 0;
  for (size_t at = text.find(" presented"); at != std::string::npos;
       at = text.find(" presented", at + 1)) {
    ++frames;
  }
  return frames;
}

std::string lastAtlas(const std::string& text) {
  static const std::regex atlas("glyph atlas [^\n]*");
  std::string found;
  for (std::sregex_iterator it(text.begin(), text.end(), atlas), end; it != end; ++it) {
    found = it->str();
  }
  return found;
}

Run measure(const char* exe, const corvane::testing::VirtualDisplay& display) {
  corvane::testing::TempDir home;
  Run run;
  const auto start = Clock::now();
  corvane::testing::ProgramRun program(
      exe, {"HOME=" + home.Path().string(), "DISPLAY=" + display.Name(), "CORVANE_TRACE_FRAMES=1"});
  if (!program.WaitForStderr("frame 1 presented", 60s)) {
    std::fprintf(stderr, "%s drew no frame:\n%s\n", exe, program.Stderr().c_str());
    return run;
  }
  run.firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.rssMb = residentMb(program.Pid());
  std::this_thread::sleep_for(kSettle);
  run.settledRssMb = residentMb(program.Pid());
  run.startupFrames = framesIn(program.Stderr());
  std::this_thread::sleep_for(kIdle);
  run.idleFrames = framesIn(program.Stderr()) - run.startupFrames;
  run.atlas = lastAtlas(program.Stderr());
  kill(program.Pid(), SIGTERM);
  program.WaitForExit(30s);
  return run;
}

template <class T>
T median(std::vector<Run> runs, T Run::*field) {
  std::sort(runs.begin(), runs.end(),
            [&](const Run& a, const Run& b) { return a.*field < b.*field; });
  return runs[runs.size() / 2].*field;
}

void report(const std::string& exe, const std::vector<Run>& runs) {
  int idleMost = 0;
  for (const auto& r : runs) {
    idleMost = std::max(idleMost, r.idleFrames);
  }
  std::string name = exe.substr(exe.rfind('/') + 1);
  std::printf(
      "%-26s first frame %6.1f ms   RSS %6.1f MB, settled %6.1f MB   start-up frames %d   idle "
      "frames %d",
      name.c_str(), median(runs, &Run::firstFrameMs), median(runs, &Run::rssMb),
      median(runs, &Run::settledRssMb), median(runs, &Run::startupFrames), idleMost);
  if (!runs.back().atlas.empty()) {
    std::printf("   %s", runs.back().atlas.c_str());
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs(argv + 1, argv + argc);
  if (programs.empty()) {
    programs = {CORVANE_BARE_WINDOW, CORVANE_BARE_WINDOW_DRAWN, CORVANE_EXE};
  }
  corvane::testing::VirtualDisplay display;
  if (!display.Ready()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::vector<std::vector<Run>> runs(programs.size());
  for (int i = 0; i < kRuns; ++i) {
    for (size_t p = 0; p < programs.size(); ++p) {
      runs[p].push_back(measure(programs[p].c_str(), display));
    }
  }
  std::printf(
      "under Xvfb, median of %d runs, each with a fresh HOME; idle: most frames in %lld s\n", kRuns,
      static_cast<long long>(kIdle.count()));
  for (size_t p = 0; p < programs.size(); ++p) {
    report(programs[p], runs[p]);
  }
  return 0;
}
