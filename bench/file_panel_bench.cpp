// The file panel with a directory of 10,000 entries: the CPU time of a frame of the explorer
// (goal under 1 ms; only the visible rows are built), and the time from NavigateTo on a remote
// session to the rows on screen, over the test sshd, on loopback and through a 20 ms relay, beside
// OpenSSH's sftp listing the same directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "assets/fonts.h"
#include "core/ssh/ssh_test_support.h"
#include "openssh_sftp.h"
#include "session/terminal_session.h"
#include "support/delay_relay.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "ui/file_explorer.h"
#include "ui/icons.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEntries = 10000;
constexpr int kRelayRoundTripMs = 20;

void loadAssets() {
  if (!assets::fonts::Register() || !ui::LoadIcons()) {
    std::fprintf(stderr, "file panel bench: fonts or icons missing\n");
    std::abort();
  }
}

std::vector<sftp::FileEntry> madeUpRows() {
  std::vector<sftp::FileEntry> rows;
  for (int i = 0; i < kEntries; ++i) {
    sftp::FileEntry e;
    e.Name = (i % 10 == 0 ? "dir-" : "file-") + std::to_string(i) + (i % 7 == 0 ? ".日志" : ".txt");
    e.Path = "/data/" + e.Name;
    e.IsDir = i % 10 == 0;
    e.Size = i * 37;
    e.SizeHuman = std::to_string(e.Size) + " B";
    rows.push_back(std::move(e));
  }
  sftp::SortEntries(rows);
  return rows;
}

// The explorer alone in a sidebar-sized column, as the main view shows it.
void showExplorer(toolkit::FrameDriver& driver, session::TerminalSession& s,
                  const toolkit::Theme& theme) {
  driver.SetContent([&](toolkit::Frame& f) {
    toolkit::Row(f, {.grow = 1, .align = toolkit::Align::Stretch}, [&](const toolkit::Element&) {
      toolkit::Column(
          f, {.width = 240, .align = toolkit::Align::Stretch},
          [&](const toolkit::Element&) { ui::RenderSidebarFileExplorer(f, theme, s, {}); });
    });
  });
}

void BM_ExplorerFrame(benchmark::State& state) {
  loadAssets();
  auto host = std::make_shared<model::Host>();
  auto s = session::NewTerminalSession(host);
  const auto rows = madeUpRows();
  s->testListDir = [&](const std::string&) -> util::Result<std::vector<sftp::FileEntry>> {
    return rows;
  };
  s->RefreshFiles();
  while (s->isRefreshInFlight()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  toolkit::Theme theme;
  toolkit::FrameDriver driver{{1120, 720}};
  showExplorer(driver, *s, theme);
  driver.Step();
  driver.Settle();
  if (!driver.FindText(rows.front().Name)) {
    state.SkipWithError("the explorer shows no rows");
    return;
  }
  for (auto _ : state) {
    driver.Step();
  }
  state.SetLabel(std::to_string(kEntries) + " entries, goal under 1 ms CPU");
}
BENCHMARK(BM_ExplorerFrame)->Unit(benchmark::kMillisecond);

struct Server {
  Server() {
    std::signal(SIGPIPE, SIG_IGN);
    std::filesystem::create_directories(listing);
    for (int i = 0; i < kEntries; ++i) {
      std::ofstream(listing / ("file-" + std::to_string(i) + ".txt")) << i;
    }
  }
  testing::SshServer server;
  testing::TempDir dir;
  std::filesystem::path key = server.MakeUserKey("id_panel_bench", "ed25519", false, "");
  std::filesystem::path listing = server.Dir() / "listing";
  testing::DelayRelay relay{server.Port(), std::chrono::milliseconds(kRelayRoundTripMs / 2)};
};

Server& server() {
  static Server s;
  return s;
}

// From NavigateTo until a frame shows the directory's first row.
void BM_NavigateToRowsOnScreen(benchmark::State& state) {
  loadAssets();
  Server& srv = server();
  auto host = ssh::testing::keyHost(srv.server, srv.key);
  if (state.range(0) == 1) {
    host->Port = srv.relay.Port();
  }
  auto s = session::NewTerminalSession(host);
  s->dialOptions = ssh::testing::trustingOptions(srv.server, srv.dir.Path());
  // The relay's port is not the one the fixture's key is recorded for.
  s->dialOptions.confirmHostKey = [](const ssh::HostKeyQuestion&) { return true; };
  s->Start();
  while (!s->isConnected()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  toolkit::Theme theme;
  toolkit::FrameDriver driver{{1120, 720}};
  showExplorer(driver, *s, theme);
  for (auto _ : state) {
    s->NavigateTo("/");
    while (s->isRefreshInFlight()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = Clock::now();
    s->NavigateTo(srv.listing.string());
    do {
      driver.Step();
    } while (!driver.FindText("file-0.txt"));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetLabel(state.range(0) == 1 ? "20 ms relay" : "loopback");
  s->Disconnect();
}
BENCHMARK(BM_NavigateToRowsOnScreen)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The anchor: OpenSSH's sftp listing the same directory with `ls -l`, its log-in taken off.
void BM_OpenSshListsTheDirectory(benchmark::State& state) {
  Server& srv = server();
  const int port = state.range(0) == 1 ? srv.relay.Port() : srv.server.Port();
  for (auto _ : state) {
    state.SetIterationTime(bench::OpenSshSftpSeconds(srv.server, srv.key, port,
                                                     "ls -l " + srv.listing.string() + "\n"));
  }
  state.SetLabel(state.range(0) == 1 ? "20 ms relay" : "loopback");
}
BENCHMARK(BM_OpenSshListsTheDirectory)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
