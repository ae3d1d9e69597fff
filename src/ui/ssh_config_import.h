#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/model/ssh_config.h"
#include "toolkit/frame.h"
#include "toolkit/frame_waker.h"
#include "toolkit/theme.h"
#include "ui/ssh_config_load.h"

namespace corvane::ui {

struct SshConfigImportRow {
  model::SshConfigHost host;
  bool chosen = true;
};

// "导入 SSH 配置": the hosts of ~/.ssh/config to tick and save, and the lines left out.
struct SshConfigImportState {
  bool open = false;
  SshConfigLoader loader;
  std::optional<LoadedSshConfig> loaded;  // none while reading
  std::vector<SshConfigImportRow> rows;
  std::string error;
};

// Opens the dialog and reads ~/.ssh/config afresh; the next frames show it once read.
void openSshConfigImport(SshConfigImportState& state,
                         const std::shared_ptr<toolkit::FrameWaker>& waker);
// Saves the ticked hosts with their jump hosts through the app's storage and reloads its lists.
void importSshConfigHosts(SshConfigImportState& state, app::App& app);
void renderSshConfigImportDialog(toolkit::Frame& f, const toolkit::Theme& t,
                                 SshConfigImportState& state, app::App* app);

}  // namespace corvane::ui
