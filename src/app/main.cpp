#include <cstdlib>
#include <future>
#include <optional>
#include <string>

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
// opening the window; one worker does them beside it, in that order, and the window waits for it
// before its first frame.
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

struct Opened {
  std::unique_ptr<app::App> app;
  std::string failure;
};

Opened openData() {
  auto opened = app::App::New();
  if (!opened) {
    return {nullptr, "failed to initialize Corvane: " + opened.error().Message()};
  }
  return {std::move(*opened), {}};
}

void fail(toolkit::Application& gui, int& status, const std::string& why) {
  util::log::Line(why);
  status = EXIT_FAILURE;
  gui.Quit();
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
  if (auto icon = window->SetIcon(ui::appLogo()); !icon) {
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
  std::future<Prepared> preparation = prepareInBackground();
  // The data directory opens while the display starts; the window opens only once it has, so a
  // failure still ends the program before anything shows.
  std::future<Opened> opening = std::async(std::launch::async, openData);
  std::unique_ptr<app::App> app;
  std::optional<CloseOnReturn> closer;
  std::unique_ptr<ui::AppView> view;
  int status = EXIT_SUCCESS;
  gui.OnReady([&] {
    Opened opened = opening.get();
    if (opened.app == nullptr) {
      return fail(gui, status, opened.failure);
    }
    app = std::move(opened.app);
    closer.emplace(*app);
    if (auto icons = ui::LoadIcons(); !icons) {
      return fail(gui, status, icons.error().Message());
    }
    view = ui::NewAppView(app.get());
    openMainWindow(gui, *view, preparation, status);
  });
  gui.OnQuitRequest([&view] {
    if (view == nullptr) {
      return true;
    }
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
  return status;
}
