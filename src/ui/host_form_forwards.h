#pragma once

#include <string>
#include <vector>

#include "core/model/forward.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// The host dialog's port forwards: the list the host is saved with, and the one being typed.
struct HostFormForwards {
  std::vector<model::Forward> list;
  model::ForwardKind newKind = model::ForwardKind::Local;
  std::string newSpec;
  std::string error;  // why the typed forward was not added
  // Enter ends the field's editing; the field takes the keyboard back for the next forward.
  bool refocusSpec = false;
};

// Starts the section over on `list`, with nothing typed.
void resetForwards(HostFormForwards& forwards, std::vector<model::Forward> list);

// Adds the typed forward to the list and clears the field; true when nothing is typed too.
// False, with the reason in `error`, when it does not read or listens where another one does.
bool addTypedForward(HostFormForwards& forwards);

// "端口转发": the list, each row with its delete button, then the kind, the text and "添加".
void renderForwardsSection(toolkit::Frame& f, const toolkit::Theme& t, HostFormForwards& forwards);

}  // namespace corvane::ui
