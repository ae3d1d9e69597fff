// What following a remote session's file panel costs while nobody touches anything: the status
// queries and listings the file sync controller sends to the server, minute by minute (a
// listing is counted once, whatever number of packets it takes), and the CPU time of
// this process, over five idle minutes (CORVANE_IDLE_SECONDS shortens the window), with one
// remote session open and with ten open of which one is followed. The probes should follow
// 2, 3, 5, 10 s… and stop once a minute has passed without activity.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "core/ssh/ssh_test_support.h"
#include "session/file_sync.h"
#include "session/terminal_session.h"
#include "support/sshd.h"
#include "support/temp_home.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

int idleSeconds() {
  const char* text = std::getenv("CORVANE_IDLE_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 300;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A connected remote session whose status queries and listings are counted on their way to
// the server.
std::shared_ptr<session::TerminalSession> countedSession(testing::SshServer& server,
                                                         const std::filesystem::path& key,
                                                         const std::filesystem::path& knownHosts,
                                                         std::atomic<int>& requests) {
  auto s = session::NewTerminalSession(ssh::testing::keyHost(server, key));
  s->dialOptions = ssh::testing::trustingOptions(server, knownHosts);
  s->Start();
  while (!s->isConnected()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::shared_ptr<sftp::Client> client;
  {
    std::lock_guard lock(s->mu);
    client = s->SFTPClient;
  }
  s->testStatDir = [client, &requests](const std::string& dir) -> util::Result<util::TimePoint> {
    ++requests;
    auto info = client->Stat(dir);
    if (!info) {
      return std::unexpected(info.error());
    }
    return info->ModTime;
  };
  s->testListDir = [client, &requests](const std::string& dir) {
    ++requests;
    return client->ListDirectory(dir);
  };
  return s;
}

void BM_IdleFollowing(benchmark::State& state) {
  std::signal(SIGPIPE, SIG_IGN);
  testing::SshServer server;
  testing::TempDir dir;
  const auto key = server.MakeUserKey("id_idle_bench", "ed25519", false, "");
  std::atomic<int> requests = 0;
  std::atomic<int> ignored = 0;
  std::vector<std::shared_ptr<session::TerminalSession>> sessions;
  for (int i = 0; i < state.range(0); ++i) {
    sessions.push_back(countedSession(server, key, dir.Path(), i == 0 ? requests : ignored));
  }
  auto followed = sessions.front();
  followed->NavigateTo(server.Dir().string());
  auto controller = session::newFileSyncController();
  const int seconds = idleSeconds();
  for (auto _ : state) {
    requests = 0;
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    controller->SyncState({true, true, true, followed, followed->currentDir(), false, true});
    int last = 0;
    for (int minute = 1; minute * 60 <= seconds; ++minute) {
      std::this_thread::sleep_until(start + std::chrono::minutes(minute));
      state.counters["min" + std::to_string(minute)] = requests - last;
      last = requests;
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    controller->Stop();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["requests"] = requests.load();
    state.counters["cpu_s"] = cpuSeconds() - cpuBefore;
  }
  state.SetLabel(std::to_string(state.range(0)) + " remote session(s) open, one followed, " +
                 std::to_string(seconds) + " s idle");
  for (auto& s : sessions) {
    s->Disconnect();
  }
}
BENCHMARK(BM_IdleFollowing)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace corvane
