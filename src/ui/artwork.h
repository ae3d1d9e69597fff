#pragma once

#include "core/util/error.h"

namespace corvane::ui {

// Parses the icons and decodes the logo, once, before the window opens.
util::Status LoadArtwork();

}  // namespace corvane::ui
