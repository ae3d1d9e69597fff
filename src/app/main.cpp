#include <cstdlib>

#include "app/app.h"
#include "assets/embedded.h"
#include "assets/fonts.h"
#include "core/util/log.h"
#include "toolkit/application.h"
#include "ui/app_view.h"
#include "ui/artwork.h"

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

void openMainWindow(toolkit::Application& gui, ui::AppView& view) {
  toolkit::Window* window =
      gui.OpenWindow({"Corvane", 1120, 720, [&view](toolkit::Frame& f) { view.View(f); }});
  if (window == nullptr) {
    return;  // Run ends with the reason
  }
  view.AttachWindow(window);
  if (auto icon = window->SetIcon(assets::LogoPng()); !icon) {
    util::log::Line("failed to set Corvane window icon: " + icon.error());
  }
  window->OnCloseRequest([&view] { return view.quitConfirmed || view.ConfirmQuit(); });
  window->OnClosed([&gui, &view] {
    view.CloseAll();
    gui.Post([&gui] { gui.Quit(); });
  });
}

}  // namespace

int main() {
  toolkit::Application gui;
  gui.SetLanguages({"zh-Hans"});
  gui.SetLocale("zh-Hans");
  if (auto fonts = assets::fonts::Register(); !fonts) {
    util::log::Warning("failed to register embedded fonts: " + fonts.error().Message());
  }
  auto app = app::App::New();
  if (!app) {
    util::log::Line("failed to initialize Corvane: " + app.error().Message());
    return EXIT_FAILURE;
  }
  CloseOnReturn closer{**app};
  if (auto artwork = ui::LoadArtwork(); !artwork) {
    util::log::Line(artwork.error().Message());
    return EXIT_FAILURE;
  }
  auto view = ui::NewAppView(app->get());
  gui.OnReady([&gui, &view] { openMainWindow(gui, *view); });
  gui.OnQuitRequest([&view] {
    if (!view->ConfirmQuit()) {
      return false;
    }
    view->CloseAll();
    return true;
  });
  if (auto ran = gui.Run(); !ran) {
    util::log::Line(ran.error());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
