#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// The workspace as it is kept between runs: what each tab showed, never what it held (no
// scrollback, no unsaved text, no secret).
struct KeptTab {
  enum class Kind { Terminal, Editor };
  Kind kind = Kind::Terminal;
  std::string hostID;  // the saved host it connected to
  bool local = false;  // a local terminal, or a file opened through one
  std::string title;
  bool customTitle = false;
  std::string dir;   // a local terminal's last directory
  std::string path;  // an editor's file
  // The kept position of the tab that owns the session this one uses: its own for a terminal.
  int sessionOf = -1;
  bool operator==(const KeptTab&) const = default;
};

struct KeptWorkspace {
  std::vector<KeptTab> tabs;  // in order, after the overview tab
  int activeTab = 0;          // 0 is the overview tab, 1 the first kept tab
  int layout = 0;
  int activePane = 0;
  std::array<int, 4> panes{0, 1, 2, 3};  // tab positions as activeTab counts them; -1 empty
  bool operator==(const KeptWorkspace&) const = default;
};

std::string EncodeWorkspace(const KeptWorkspace& workspace);
// Nothing for text that is not a kept workspace; fields out of range are left to the caller,
// which checks positions against the tabs it could bring back.
std::optional<KeptWorkspace> DecodeWorkspace(std::string_view text);

}  // namespace corvane::ui
