// Frame cost of the main window with 1,000 saved hosts in the sidebar, built by the headless
// frame driver with the carried fonts: a frame of the list as it stands, and frames in which a
// search is typed (each frame the query changes, so the list is filtered again and every row
// gets new keys). Reports the CPU time per frame; the goal is under 1 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "assets/fonts.h"
#include "support/temp_home.h"
#include "toolkit/frame_driver.h"
#include "ui/app_view.h"
#include "ui/icons.h"
#include "ui/logo.h"

namespace corvane {
namespace {

constexpr int kHosts = 1000;

// The window over a temp data directory of 1,000 hosts, built once for every benchmark.
struct Window {
  Window() {
    if (!assets::fonts::Register() || !ui::LoadIcons() || !ui::DecodeLogo()) {
      std::fprintf(stderr, "sidebar bench: fonts, icons or logo missing\n");
      std::abort();
    }
    app = std::move(app::App::New().value());
    const std::array<const char*, 5> names = {"web", "生产网关", "ÄBC-Server", "db", "日志"};
    for (int i = 0; i < kHosts; ++i) {
      model::Host h;
      h.Name = std::string(names[i % names.size()]) + "-" + std::to_string(i);
      h.Address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
      h.Port = 22;
      h.Username = "root";
      h.AuthType = std::string(model::auth_type::Password);
      h.SortOrder = i;
      (void)app->Store->SaveHost(h);
    }
    (void)app->ReloadData();
    view = ui::NewAppView(app.get());
    driver.SetContent([this](toolkit::Frame& f) { view->View(f); });
    driver.Step();
    driver.Settle();
  }

  testing::TempHome home;
  std::unique_ptr<app::App> app;
  std::unique_ptr<ui::AppView> view;
  toolkit::FrameDriver driver{{1120, 720}};
};

Window& window() {
  static Window w;
  return w;
}

void BM_SidebarFrame(benchmark::State& state) {
  Window& w = window();
  w.view->hostList.searchQuery.clear();
  for (auto _ : state) {
    w.driver.Step();
  }
  state.SetLabel(std::to_string(w.app->Hosts.size()) + " hosts, goal under 1 ms CPU");
}
BENCHMARK(BM_SidebarFrame)->Unit(benchmark::kMillisecond);

void BM_SidebarFrameWhileTyping(benchmark::State& state) {
  Window& w = window();
  // Each frame one more character, then back to the empty query: wide and narrow results.
  const std::array<std::string_view, 8> queries = {"",     "W",     "we",  "web",
                                                   "web-", "web-9", "äbc", "生产"};
  size_t n = 0;
  for (auto _ : state) {
    w.view->hostList.searchQuery = queries[n++ % queries.size()];
    w.driver.Step();
  }
  state.SetLabel(std::to_string(w.app->Hosts.size()) + " hosts, goal under 1 ms CPU");
}
BENCHMARK(BM_SidebarFrameWhileTyping)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
