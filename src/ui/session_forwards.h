#pragma once

#include <string>

#include "core/model/forward.h"
#include "session/port_forwards.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// The port forwards of a session's header: a button that says how many listen, and the panel
// it opens under the header with each forward's state and switch, and a line that adds one for
// the running session without saving it.
struct SessionForwardsView {
  bool open = false;
  model::ForwardKind newKind = model::ForwardKind::Local;
  std::string newSpec;
  std::string error;  // why the typed forward was not added
};

// "端口转发 1/2" in the header; a click opens or closes the panel.
void ForwardsButton(toolkit::Frame& f, SessionForwardsView& view,
                    const session::PortForwards& forwards);

// The panel, while it is open.
void ForwardsPanel(toolkit::Frame& f, const toolkit::Theme& t, SessionForwardsView& view,
                   session::PortForwards& forwards);

// The words the panel says for a forward's state: "监听中 · 2 个连接", "失败：端口 8080 已被占用".
std::string ForwardStateText(const session::ForwardStatus& status);

}  // namespace corvane::ui
