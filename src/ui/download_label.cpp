/*
 * Copies the session's folder label into the text while holding the session's lock.
 */
#include "ui/download_label.h"

namespace corvane::ui {

std::string DownloadLabel(const std::string& action, const session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.DownloadsLabel.empty() ? action : action + " (" + s.DownloadsLabel + ")";
}

}  // namespace corvane::ui
