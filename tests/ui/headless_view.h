#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "ui/app_view.h"
#include "ui/icons.h"
#include "ui/logo.h"

namespace corvane::ui {

// The whole main view in a headless window over a fresh data directory in a temp HOME, the
// window attached as the program attaches it. Local terminals run /bin/sh.
class HeadlessView : public ::testing::Test {
 protected:
  explicit HeadlessView(toolkit::Vec2 windowSize = {1120, 720}) : driver{windowSize} {}

  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadIcons());
    ASSERT_TRUE(DecodeLogo());
  }

  void SetUp() override {
    const char* shell = std::getenv("SHELL");
    oldShell = shell != nullptr ? shell : "";
    setenv("SHELL", "/bin/sh", 1);
    auto made = app::App::New();
    ASSERT_TRUE(made.has_value());
    app = std::move(*made);
    view = NewAppView(app.get());
    view->AttachWindow(&driver.Window());
    driver.SetContent([this](toolkit::Frame& f) { view->View(f); });
    driver.Step();
  }

  void TearDown() override {
    view->CloseAll();
    view->AttachWindow(nullptr);
    setenv("SHELL", oldShell.c_str(), 1);
  }

  template <class Pred>
  bool settleUntil(Pred pred) {
    return testing::SettleUntil(driver, pred);
  }

  // Focuses the input and types after what it holds.
  void typeInto(std::string_view key, std::string_view text) {
    ASSERT_TRUE(driver.ClickOn(key)) << key;
    driver.Type(text);
  }

  std::string oldShell;
  testing::TempHome home;
  std::unique_ptr<app::App> app;
  toolkit::FrameDriver driver;
  std::unique_ptr<AppView> view;
};

}  // namespace corvane::ui
