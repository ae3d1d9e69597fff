// Opening a 5 MiB remote file in an editor tab: the time from the open until a frame shows its
// text (goal under 300 ms on loopback), over the test sshd. The editor paints its text itself,
// so the file counts as shown with the first frame built after it was loaded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "assets/fonts.h"
#include "core/ssh/ssh_test_support.h"
#include "session/editor_file.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "toolkit/frame_driver.h"
#include "ui/editor_view.h"
#include "ui/icons.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileBytes = size_t{5} << 20;

// A Python-looking text, so colouring has work to do on the first screen.
std::string sourceText() {
  std::string text;
  for (int i = 0; text.size() < kFileBytes - 80; ++i) {
    text += "def handler_" + std::to_string(i) + "(event):  # 处理事件\n    return \"ok\"\n";
  }
  text.resize(kFileBytes, '\n');
  return text;
}

bool loaded(session::EditorFile& file) {
  std::lock_guard lock(file.mu);
  return file.State != nullptr;
}

void BM_OpenRemoteFileUntilShown(benchmark::State& state) {
  if (!assets::fonts::Register() || !ui::LoadIcons()) {
    std::fprintf(stderr, "editor open bench: fonts or icons missing\n");
    std::abort();
  }
  testing::SshServer server;
  testing::TempDir dir;
  auto key = server.MakeUserKey("id_editor_bench", "ed25519", false, "");
  const std::filesystem::path path = dir.Path() / "handlers.py";
  testing::WriteBytes(path, sourceText());
  auto s = session::NewTerminalSession(ssh::testing::keyHost(server, key));
  s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
  s->Start();
  while (!s->isConnected()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sftp::FileEntry entry;
  entry.Name = path.filename().string();
  entry.Path = path.string();
  toolkit::Theme theme;
  toolkit::FrameDriver driver{{1120, 720}};
  for (auto _ : state) {
    auto file = std::make_shared<session::EditorFile>(s, entry);
    driver.SetContent([&](toolkit::Frame& f) {
      ui::RenderEditor(f, theme, *file, {.activePane = true, .onActivate = {}});
    });
    const auto start = Clock::now();
    file->LoadAsync();
    while (!loaded(*file)) {
      driver.Step();
    }
    driver.Step();  // the first frame with the text
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  s->Disconnect();
}
BENCHMARK(BM_OpenRemoteFileUntilShown)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
