/*
 * A failure to load the icons is returned before the logo is tried.
 */
#include "ui/artwork.h"

#include "ui/icons.h"
#include "ui/logo.h"

namespace corvane::ui {

util::Status LoadArtwork() {
  if (auto icons = LoadIcons(); !icons) {
    return icons;
  }
  return LoadLogo();
}

}  // namespace corvane::ui
