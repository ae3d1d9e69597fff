/*
 * Shows the hosts found in the user's ssh config and saves the ticked ones to the host list.
 * openSshConfigImport clears the state and starts the loader; the render function polls for the
 * result and turns it into rows the user can tick. On submit, importSshConfigHosts has a plan made
 * from the chosen aliases and the saved hosts, stores its steps in order and reloads the app's
 * data. SshConfigImportState carries it all between frames, and an empty state.loaded means the
 * config is still being read.
 */
#include "ui/ssh_config_import.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/model/ssh_config_import.h"
#include "core/util/log.h"
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Style;

constexpr float kRowHeight = 40;
// Room for six rows of 40; a longer list scrolls.
constexpr float kListHeight = 240;
constexpr float kSkippedLineHeight = 18;
// Six lines of 18 take 108 and fit; from the seventh on the list scrolls.
constexpr float kSkippedHeight = 110;

// A path under the home directory as "~/…", the way the user wrote it in the first place.
std::string shortPath(const std::string& path, const std::string& home) {
  // The slash belongs to the test, so with the home "/home/u" a path in "/home/u2" is left alone.
  // The cut keeps that slash: "/home/u/.ssh/key" becomes "~/.ssh/key".
  if (!home.empty() && path.starts_with(home + "/")) {
    return "~" + path.substr(home.size());
  }
  return path;
}

// Leaves out what the hop does not give: "gw" alone, or "root@gw:2222" with a user and a port. A
// port of 0 counts as not given.
std::string hopText(const model::SshJumpHop& hop) {
  std::string text = hop.user.empty() ? hop.host : hop.user + "@" + hop.host;
  return hop.port > 0 ? text + ":" + std::to_string(hop.port) : text;
}

// "user@hostname:port", with the user ssh would log in as.
std::string details(const model::SshConfigHost& host, const LoadedSshConfig& loaded) {
  const std::string user = host.user.empty() ? loaded.localUser : host.user;
  // Unlike in hopText, the port is written even when the config gives none, as 22, the standard
  // ssh port.
  return (user.empty() ? "" : user + "@") + host.hostName + ":" +
         std::to_string(host.port > 0 ? host.port : 22);
}

// The key the host logs in with and the jump hosts on the way, in the order they are passed.
std::string keyAndJumps(const model::SshConfigHost& host, const LoadedSshConfig& loaded) {
  std::string text = host.identityFile.empty()
                         ? "未指定私钥"
                         : "私钥 " + shortPath(host.identityFile, loaded.home);
  for (size_t i = 0; i < host.proxyJump.size(); ++i) {
    // The first hop gets the label and later ones an arrow, so two hops read "跳板机 a → b:2222".
    text += (i == 0 ? "　跳板机 " : " → ") + hopText(host.proxyJump[i]);
  }
  return text;
}

// The rows have to be made before the last line moves the config away, since the listing reads
// from it. The rows start out ticked.
void applyLoaded(SshConfigImportState& state, LoadedSshConfig loaded) {
  state.rows.clear();
  for (model::SshConfigHost& host : model::ListSshConfigHosts(loaded.config, loaded.home)) {
    state.rows.push_back({std::move(host), true});
  }
  state.loaded = std::move(loaded);
}

// Needs state.loaded to be set, as the rows read the home directory and the local user from it;
// listing checks this before the call.
void hostRows(toolkit::Frame& f, const toolkit::Theme& t, SshConfigImportState& state) {
  Style list;
  // Three rows make the list 120 high; ten would need 400 and are held to 240.
  list.height = std::min(kListHeight, kRowHeight * static_cast<float>(state.rows.size()));
  list.align = Align::Stretch;
  list.key = "ssh_import_list";
  toolkit::ScrollArea(f, list, [&](const Element&) {
    for (size_t i = 0; i < state.rows.size(); ++i) {
      SshConfigImportRow& row = state.rows[i];
      Style line;
      line.height = kRowHeight;
      line.align = Align::Center;
      line.gap = 2 * spacing(t);
      toolkit::Row(f, line, [&](const Element&) {
        const std::string key = "ssh_import_row_" + std::to_string(i);
        // The box works on the row itself, so the ticks live in state.rows, where the import later
        // reads them.
        toolkit::Checkbox(f, row.chosen, row.host.alias, key);
        Style text;
        text.grow = 1;
        text.shrink = true;
        text.gap = 1;
        toolkit::Column(f, text, [&](const Element&) {
          toolkit::Text(f, details(row.host, *state.loaded),
                        {.size = 11.5f, .color = t.Text, .shrink = true});
          toolkit::Text(f, keyAndJumps(row.host, *state.loaded),
                        {.size = 10.5f, .color = palette.ghostText, .shrink = true});
        });
      });
    }
  });
}

// Tells the user which config lines were left out, with file and line number, and draws nothing
// when there are none.
void skippedLines(toolkit::Frame& f, const toolkit::Theme& t, const LoadedSshConfig& loaded) {
  const auto& skipped = loaded.config.skipped;
  if (skipped.empty()) {
    return;
  }
  toolkit::Text(f, "以下 " + std::to_string(skipped.size()) + " 行无法导入，已跳过：",
                {.size = 12, .bold = true, .color = t.Text});
  Style list;
  list.height = std::min(kSkippedHeight, kSkippedLineHeight * static_cast<float>(skipped.size()));
  list.align = Align::Stretch;
  list.key = "ssh_import_skipped";
  toolkit::ScrollArea(f, list, [&](const Element&) {
    for (const model::SshConfigSkipped& line : skipped) {
      toolkit::Text(
          f, shortPath(line.file, loaded.home) + ":" + std::to_string(line.line) + "　" + line.text,
          {.size = 11, .color = t.TextMuted, .shrink = true});
    }
  });
}

void listing(toolkit::Frame& f, const toolkit::Theme& t, SshConfigImportState& state) {
  auto notice = [&](std::string_view text) {
    toolkit::Text(f, text, {.size = 12, .color = t.TextMuted, .key = "ssh_import_notice"});
  };
  // The order matters: the later tests look into state.loaded, which is empty until the loader has
  // delivered.
  if (!state.loaded) {
    notice("正在读取 ~/.ssh/config…");
  } else if (!state.loaded->config.found) {
    notice("未找到 ~/.ssh/config");
  } else if (state.rows.empty()) {
    notice("没有可导入的主机");
  } else {
    hostRows(f, t, state);
  }
  // Apart from the chain above, so skipped lines are listed even when no host could be imported.
  if (state.loaded) {
    skippedLines(f, t, *state.loaded);
  }
}

}  // namespace

// Old rows, ticks and errors are dropped before the loader starts, so a reopened dialog begins
// with the reading notice and not with an earlier result.
void openSshConfigImport(SshConfigImportState& state,
                         const std::shared_ptr<toolkit::FrameWaker>& waker) {
  state.open = true;
  state.loaded.reset();
  state.rows.clear();
  state.error.clear();
  state.loader.Start(waker);
}

// Does nothing until the config is loaded, or without a store to save to.
void importSshConfigHosts(SshConfigImportState& state, app::App& app) {
  if (!state.loaded || app.Store == nullptr) {
    return;
  }
  std::vector<std::string> chosen;
  for (const SshConfigImportRow& row : state.rows) {
    if (row.chosen) {
      chosen.push_back(row.host.alias);
    }
  }
  std::vector<model::Host> saved;
  // The planner takes hosts by value, so the shared ones are copied into a plain list.
  for (const auto& host : app.Hosts) {
    saved.push_back(*host);
  }
  const model::SshImportContext context{
      .home = state.loaded->home,
      .localUser = state.loaded->localUser,
      .groupID = app.Groups.empty() ? std::string() : app.Groups.front()->ID,
      .nextSortOrder = app.NextSortOrder()};
  std::vector<model::SshImportStep> steps =
      model::PlanSshConfigImport(state.loaded->config, chosen, saved, context);
  // Jump hosts come first, so the hosts behind them find their ids saved.
  for (model::SshImportStep& step : steps) {
    // jumpVia is an index into steps, and a negative one means no jump host. If step 1 has jumpVia
    // 0, it takes the ID of step 0, which must already be saved by then; reordering the steps
    // would break this.
    step.host.JumpHostID = step.jumpVia >= 0 ? steps[step.jumpVia].host.ID : std::string();
    if (auto stored = app.Store->SaveHost(step.host); !stored) {
      state.error = "导入失败: " + stored.error().Message();
      // The steps saved so far stay in the store, and the remaining ones are not tried.
      break;
    }
  }
  // Runs after a failed step too, so that the hosts stored before it show up in the list.
  if (auto reloaded = app.ReloadData(); !reloaded) {
    util::log::Warning("failed to reload hosts after an import: " + reloaded.error().Message());
  }
  state.open = !state.error.empty();
}

void renderSshConfigImportDialog(toolkit::Frame& f, const toolkit::Theme& t,
                                 SshConfigImportState& state, app::App* app) {
  if (!state.open) {
    return;
  }
  // Polled in each frame the dialog is open, and ahead of the modal, so fresh rows appear in the
  // same frame.
  if (auto loaded = state.loader.Take()) {
    applyLoaded(state, std::move(*loaded));
  }
  // The click is just noted while the modal is being built. The import runs afterwards, because it
  // changes state.error and state.open, which the modal works with.
  bool submitted = false;
  toolkit::Modal(f, state.open, dialogBox(t, "ssh_import_dialog", 520), [&](const Element&) {
    dialogHeader(f, t, Icons().iconServer, "导入 SSH 配置");
    toolkit::Text(f,
                  "从 ~/.ssh/config 读取主机，勾选后保存到主机列表；再次导入会更新已导入的主机。",
                  {.size = 12, .color = t.TextMuted, .wrap = true});
    dialogError(f, t, state.error);
    listing(f, t, state);
    // Worked out after the rows are drawn, so a box ticked or cleared in this frame already counts
    // for the import button.
    const bool any = std::ranges::any_of(state.rows, &SshConfigImportRow::chosen);
    Style buttons;
    buttons.gap = 2 * spacing(t);
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      toolkit::Spacer(f);
      if (secondaryButton(f, "取消", {.key = "ssh_import_cancel"}).Clicked) {
        state.open = false;
      }
      submitted =
          primaryButton(f, "导入", {.key = "ssh_import_submit", .enabled = any && app != nullptr})
              .Clicked;
    });
  });
  // If the dialog was closed in this same frame, closing wins and nothing is imported.
  if (submitted && state.open && app != nullptr) {
    importSshConfigHosts(state, *app);
  }
}

}  // namespace corvane::ui
