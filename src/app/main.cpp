#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "assets/fonts.h"
#include "assets/natives.h"
#include "core/util/log.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "toolkit/application.h"
#include "ui/app_view.h"
#include "ui/icons.h"
#include "ui/logo.h"

namespace {

using namespace corvane;

// Closes the database when the entry point returns normally.
struct CloseOnReturn {
  app::App& app;
  ~CloseOnReturn() {
    if (auto closed = app.Close(); !closed) {
      util::log::Line(closed.error().Message());
    }
  }
};

struct Prepared {
  util::Status natives;
  util::Status fonts;
  util::Status logo;
};

// Checking the carried BusyBox, inflating the fonts and decoding the logo take about as long as
// opening the data directory and the window; one worker does them beside those, in that order,
// and the window waits for it before its first frame.
std::future<Prepared> prepareInBackground() {
  return std::async(std::launch::async, [] {
    util::Status natives = assets::natives::Ensure();
    util::Status fonts = assets::fonts::Register();
    return Prepared{std::move(natives), std::move(fonts), ui::DecodeLogo()};
  });
}

// False when the program cannot go on.
bool collect(std::future<Prepared>& preparation) {
  Prepared prepared = preparation.get();
  if (!prepared.natives) {
    util::log::Warning("failed to prepare native terminal engine: " +
                       prepared.natives.error().Message());
  }
  if (!prepared.fonts) {
    util::log::Warning("failed to register embedded fonts: " + prepared.fonts.error().Message());
  }
  if (!prepared.logo) {
    util::log::Line(prepared.logo.error().Message());
    return false;
  }
  return true;
}

// Answers the command lines that need no window: the exit status, or nothing to go on.
std::optional<int> answerWithoutWindow(const util::Result<app::CommandLine>& line) {
  if (!line) {
    std::fprintf(stderr, "corvane: %s\n运行 \"corvane --help\" 查看用法。\n",
                 line.error().Message().c_str());
    return 2;
  }
  if (line->action == app::CommandLine::Action::ShowVersion) {
    std::fputs(app::VersionText().c_str(), stdout);
    return EXIT_SUCCESS;
  }
  if (line->action == app::CommandLine::Action::ShowHelp) {
    std::fputs(app::HelpText().c_str(), stdout);
    return EXIT_SUCCESS;
  }
  return std::nullopt;
}

struct WindowClaim {
  std::unique_ptr<platform::SingleInstance> instance;
  bool handedOver = false;  // the running instance took the request: this start ends
};

// One window per data folder: a start while another runs hands it the request. Where that
// cannot be arranged the program runs on its own, as before there was a socket.
WindowClaim claimWindow(const std::string& request) {
  auto dataDir = app::DataDirPath();
  if (!dataDir) {
    return {};  // the App reports it
  }
  // Without a runtime folder the socket goes into the data folder, which may not exist yet.
  (void)platform::MakeDirs(*dataDir, 0755);
  auto claimed = platform::SingleInstance::Claim(platform::InstanceSocketPath(*dataDir), request);
  if (!claimed) {
    util::log::Warning("cannot keep to one window: " + claimed.error());
    return {};
  }
  const bool handedOver = *claimed == nullptr;
  return {std::move(*claimed), handedOver};
}

// What a later start asked for, on the UI thread: its target in a tab, and the window in front.
void openRequest(ui::AppView& view, toolkit::Window& window, const std::string& request) {
  if (!window.IsOpen()) {
    return;
  }
  if (!request.empty()) {
    model::ConnectTargetRead read = model::ParseConnectTarget(request);
    if (!read.target) {
      util::log::Warning("a later start asked for what cannot be opened: " + read.error);
      return;
    }
    view.OpenConnectTarget(*read.target);
  }
  window.Raise();
}

void serveLaterStarts(toolkit::Application& gui, ui::AppView& view, toolkit::Window& window,
                      platform::SingleInstance* instance) {
  if (instance == nullptr) {
    return;
  }
  instance->Serve([&gui, &view, &window](std::string request) {
    gui.Post(
        [&view, &window, request = std::move(request)] { openRequest(view, window, request); });
  });
}

void openMainWindow(toolkit::Application& gui, ui::AppView& view,
                    std::future<Prepared>& preparation, const app::CommandLine& line,
                    platform::SingleInstance* instance, int& status) {
  toolkit::Window* window =
      gui.OpenWindow({"Corvane", 1120, 720, [&view](toolkit::Frame& f) { view.View(f); }});
  if (!collect(preparation)) {
    status = EXIT_FAILURE;
    gui.Quit();
    return;
  }
  if (window == nullptr) {
    return;  // Run ends with the reason
  }
  view.AttachWindow(window);
  view.RestoreWorkspace();
  if (line.target) {
    view.OpenConnectTarget(*line.target);
  }
  if (auto icon = window->SetIcon(ui::appLogo()); !icon) {
    util::log::Line("failed to set Corvane window icon: " + icon.error());
  }
  window->OnCloseRequest([&view] { return view.quitConfirmed || view.ConfirmQuit(); });
  window->OnClosed([&gui, &view] {
    view.Quit();
    gui.Post([&gui] { gui.Quit(); });
  });
  serveLaterStarts(gui, view, *window, instance);
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = app::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (auto status = answerWithoutWindow(line)) {
    return *status;
  }
  toolkit::Application gui;
  gui.SetLanguages({"zh-Hans"});
  gui.SetLocale("zh-Hans");
  // Declared after the toolkit so that its listener, which posts to the toolkit, stops first.
  const WindowClaim claim = claimWindow(line->targetText);
  if (claim.handedOver) {
    return EXIT_SUCCESS;
  }
  std::future<Prepared> preparation = prepareInBackground();
  auto app = app::App::New();
  if (!app) {
    util::log::Line("failed to initialize Corvane: " + app.error().Message());
    return EXIT_FAILURE;
  }
  CloseOnReturn closer{**app};
  if (auto icons = ui::LoadIcons(); !icons) {
    util::log::Line(icons.error().Message());
    return EXIT_FAILURE;
  }
  auto view = ui::NewAppView(app->get());
  int status = EXIT_SUCCESS;
  gui.OnReady(
      [&] { openMainWindow(gui, *view, preparation, *line, claim.instance.get(), status); });
  gui.OnQuitRequest([&view] {
    if (!view->ConfirmQuit()) {
      return false;
    }
    view->Quit();
    return true;
  });
  if (auto ran = gui.Run(); !ran) {
    util::log::Line(ran.error());
    return EXIT_FAILURE;
  }
  return status;
}
