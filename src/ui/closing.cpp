#include "ui/app_view.h"

namespace corvane::ui {

bool AppView::ConfirmQuit() {
  // Until sessions exist no transfer runs and no file is edited: nothing can be lost.
  return true;
}

void AppView::CloseAll() {
  // Tears down sessions, tabs and the file sync controller; none of them exists yet.
}

}  // namespace corvane::ui
