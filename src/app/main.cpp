#include <cstdlib>
#include <future>

#include "app/app.h"
#include "assets/fonts.h"
#include "assets/natives.h"
#include "core/util/log.h"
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

void openMainWindow(toolkit::Application& gui, ui::AppView& view,
                    std::future<Prepared>& preparation, int& status) {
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
  if (auto icon = window->SetIcon(ui::appLogo()); !icon) {
    util::log::Line("failed to set Corvane window icon: " + icon.error());
  }
  window->OnCloseRequest([&view] { return view.quitConfirmed || view.ConfirmQuit(); });
  window->OnClosed([&gui, &view] {
    view.Quit();
    gui.Post([&gui] { gui.Quit(); });
  });
}

}  // namespace

int main() {
  toolkit::Application gui;
  gui.SetLanguages({"zh-Hans"});
  gui.SetLocale("zh-Hans");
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
  gui.OnReady([&] { openMainWindow(gui, *view, preparation, status); });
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
