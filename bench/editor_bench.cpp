// The editor view over a 5 MiB file (the remote size limit): building its buffer, the UI
// thread's CPU time of a frame while typing at the end of the file in the headless frame driver
// (with colouring and the carried fonts), and the resident memory one such file adds.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>

#include "assets/fonts.h"
#include "terminal_support.h"
#include "toolkit/editor/view.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"

namespace {

using namespace corvane;
using toolkit::editor::Buffer;
using toolkit::editor::State;

constexpr size_t kFileBytes = 5 * 1024 * 1024;

// C source of about 5 MiB: functions with comments, strings and numbers, some Chinese.
const std::string& sourceText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < kFileBytes; ++i) {
      t += "/* 第 " + std::to_string(i) + " 个函数 */\n";
      t += "static int handler_" + std::to_string(i) + "(const char *name, int count) {\n";
      t += "    if (count > " + std::to_string(i % 97) + ") {\n";
      t += "        return printf(\"%s: %d\\n\", name, count);\n";
      t += "    }\n    return 0;\n}\n\n";
    }
    t.resize(kFileBytes);
    return t;
  }();
  return text;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::unique_ptr<State> openFile() {
  auto buffer = std::make_shared<Buffer>(sourceText());
  if (auto language = toolkit::editor::LanguageForFileName("handlers.c")) {
    buffer->SetLanguage(*language);
  }
  return std::make_unique<State>(buffer, "Maple Mono NF, SF Mono, Menlo, Cascadia Mono, monospace",
                                 13, nullptr);
}

void show(toolkit::FrameDriver& driver, State& state) {
  driver.SetContent([&state](toolkit::Frame& f) {
    toolkit::Style page;
    page.grow = 1;
    page.align = toolkit::Align::Stretch;
    toolkit::Column(f, page, [&](const toolkit::Element&) {
      toolkit::editor::View(f, state, {.takeFocus = true});
    });
  });
}

void BM_BufferFrom5MiB(benchmark::State& bs) {
  const std::string& text = sourceText();
  for (auto _ : bs) {
    Buffer buffer(text);
    benchmark::DoNotOptimize(buffer.LineCount());
  }
  bs.SetBytesProcessed(static_cast<int64_t>(bs.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BufferFrom5MiB)->Unit(benchmark::kMillisecond);

// One typed character at the end of the file and the frame that shows it.
void BM_FrameWhileTypingAtTheEnd(benchmark::State& bs) {
  auto state = openFile();
  toolkit::FrameDriver driver({1120, 720});
  show(driver, *state);
  driver.Press(toolkit::Key::End, toolkit::ModCtrl);
  driver.Settle();  // the colours of the last screenful catch up
  double cpu = 0;
  for (auto _ : bs) {
    const double before = threadCpuMs();
    driver.Type("x");
    cpu += threadCpuMs() - before;
  }
  bs.counters["cpu_ms_per_frame"] = cpu / static_cast<double>(bs.iterations());
}
BENCHMARK(BM_FrameWhileTypingAtTheEnd)->Unit(benchmark::kMillisecond)->Iterations(300);

// Resident memory that one 5 MiB file adds once open and shown, colours of its view included.
void BM_MemoryOfOneOpenFile(benchmark::State& bs) {
  for (auto _ : bs) {
    toolkit::FrameDriver driver({1120, 720});
    driver.Step();
    const std::string& text = sourceText();
    const size_t before = bench::ResidentBytes();
    auto state = openFile();
    show(driver, *state);
    driver.Settle();
    driver.Press(toolkit::Key::End, toolkit::ModCtrl);
    driver.Settle();
    const size_t after = bench::ResidentBytes();
    bs.counters["rss_growth_MiB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    bs.counters["file_MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_MemoryOfOneOpenFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (auto fonts = assets::fonts::Register(); !fonts) {
    std::fprintf(stderr, "fonts: %s\n", fonts.error().Message().c_str());
    return 1;
  }
  sourceText();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
