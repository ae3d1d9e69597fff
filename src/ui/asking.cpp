#include "ui/app_view.h"

namespace corvane::ui {

void AppView::ask(const toolkit::MessageBox& box, std::function<void(std::optional<int>)> then) {
  if (window == nullptr) {
    then(std::nullopt);
    return;
  }
  ++questionsOpen;
  window->AskMessageBox(box,
                        [this, then = std::move(then)](std::expected<int, std::string> chosen) {
                          --questionsOpen;
                          // The box had the keyboard, and the click that led to it may have taken
                          // it from the active pane: it goes back there whatever the answer.
                          requestActiveTabFocus();
                          requestRedraw();
                          then(chosen ? std::optional<int>(*chosen) : std::nullopt);
                        });
}

}  // namespace corvane::ui
