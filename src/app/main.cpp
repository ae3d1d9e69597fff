#include <cstdlib>

#include "app/app.h"
#include "core/util/log.h"

int main() {
  using namespace corvane;
  auto app = app::App::New();
  if (!app) {
    util::log::Line("failed to initialize Corvane: " + app.error().Message());
    return EXIT_FAILURE;
  }
  if (auto closed = (*app)->Close(); !closed) {
    util::log::Line(closed.error().Message());
  }
  return EXIT_SUCCESS;
}
