#include "ui/host_form.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/model/ssh_command.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "platform/dirs.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using toolkit::Align;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

constexpr std::string_view kSavedColor = "#0366D6";

std::optional<fs::path> homeDir() {
  auto home = platform::HomeDir();
  if (!home || home->empty()) {
    return std::nullopt;
  }
  return fs::path(*home);
}

bool isKeyAuth(std::string_view authType) {
  return authType == model::auth_type::Key || authType == model::auth_type::KeyFile;
}

// Where the key file chooser opens: the folder of the path in the field when there is one,
// else the home directory's .ssh folder.
std::string keyChooserStart(std::string_view keyPath) {
  const std::optional<fs::path> home = homeDir();
  std::string start = home ? (*home / ".ssh").string() : std::string();
  std::string path(util::TrimSpace(keyPath));
  if (path.empty()) {
    return start;
  }
  if (home && path.starts_with("~/")) {
    path = (*home / path.substr(2)).string();
  }
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && fs::is_directory(folder, ec)) {
    start = folder.string();
  }
  return start;
}

// A new host goes after every host the user can move: the local terminal stays on top.
std::int64_t nextSortOrder(const app::App& app) {
  std::int64_t next = 0;
  for (const auto& host : app.Hosts) {
    if (!model::IsLocal(*host)) {
      next = std::max(next, host->SortOrder + 1);
    }
  }
  return next;
}

std::int64_t storedSortOrder(const app::App& app, const std::string& id) {
  for (const auto& host : app.Hosts) {
    if (host->ID == id) {
      return host->SortOrder;
    }
  }
  return 0;
}

}  // namespace

std::string getDefaultPrivateKeyPath() {
  if (const std::optional<fs::path> home = homeDir()) {
    for (const char* name : {"id_ed25519", "id_rsa", "id_ecdsa"}) {
      std::error_code ec;
      const fs::path key = *home / ".ssh" / name;
      if (fs::exists(key, ec) && !fs::is_directory(key, ec)) {
        return std::string("~/.ssh/") + name;
      }
    }
  }
  return "~/.ssh/id_rsa";
}

void AppView::openCreateModal() {
  HostFormState& form = hostForm;
  form.formID.clear();
  form.formName.clear();
  form.formAddress.clear();
  form.formPassword.clear();
  form.formErrorMsg.clear();
  form.formPort = "22";
  form.formUsername = "root";
  form.formAuthType = model::auth_type::Password;
  form.formKeyPath = getDefaultPrivateKeyPath();
  form.formShellType = "auto";
  if (app != nullptr && !app->Groups.empty()) {
    form.formGroupID = app->Groups.front()->ID;
  }
  form.modalOpen = true;
}

void AppView::openEditModal(const model::Host& host) {
  HostFormState& form = hostForm;
  form.formID = host.ID;
  form.formName = host.Name;
  form.formAddress = host.Address;
  form.formPort = std::to_string(host.Port);
  form.formUsername = host.Username;
  form.formAuthType =
      host.AuthType == model::auth_type::KeyFile ? model::auth_type::Key : host.AuthType;
  form.formPassword = host.Password;
  form.formKeyPath = host.KeyPath;
  form.formShellType = host.ShellType.empty() ? model::shell_type::Auto : host.ShellType;
  form.formGroupID = host.GroupID;
  if (isKeyAuth(form.formAuthType) && util::TrimSpace(form.formKeyPath).empty()) {
    form.formKeyPath = getDefaultPrivateKeyPath();
  }
  form.formErrorMsg.clear();
  form.modalOpen = true;
}

void AppView::openSaveHostModal(const model::Host& host) {
  openCreateModal();
  hostForm.formName = host.Address;
  hostForm.formAddress = host.Address;
  hostForm.formPort = std::to_string(host.Port);
  hostForm.formUsername = host.Username;
  hostForm.formPassword = host.Password;
}

void AppView::saveHostForm() {
  HostFormState& form = hostForm;
  const std::string name(util::TrimSpace(form.formName));
  if (name.empty()) {
    form.formErrorMsg = "请输入主机别名";
    return;
  }
  const bool local = form.formAuthType == model::auth_type::Local;
  model::Host host;
  if (local) {
    host.Address = "localhost";
    host.Port = 0;
  } else {
    host.Address = util::TrimSpace(form.formAddress);
    if (host.Address.empty()) {
      form.formErrorMsg = "请输入主机 IP 或域名";
      return;
    }
    const std::optional<int> port = model::parsePort(util::TrimSpace(form.formPort));
    if (!port) {
      form.formErrorMsg = "请输入有效端口号 (1-65535)";
      return;
    }
    host.Port = *port;
  }
  host.ID = form.formID;
  host.GroupID = form.formGroupID;
  host.Name = name;
  host.Username = util::TrimSpace(form.formUsername);
  host.AuthType =
      form.formAuthType == model::auth_type::Key ? model::auth_type::KeyFile : form.formAuthType;
  host.Password = form.formPassword;
  host.KeyPath = util::TrimSpace(form.formKeyPath);
  if (local) {
    host.ShellType = util::TrimSpace(form.formShellType);
    if (host.ShellType == model::shell_type::Auto) {
      host.ShellType.clear();
    }
  }
  host.ColorTag = kSavedColor;

  if (app == nullptr || app->Store == nullptr) {
    form.formErrorMsg = "保存失败: 存储未打开";
    return;
  }
  host.SortOrder = host.ID.empty() ? nextSortOrder(*app) : storedSortOrder(*app, host.ID);
  if (auto saved = app->Store->SaveHost(host); !saved) {
    form.formErrorMsg = "保存失败: " + saved.error().Message();
    return;
  }
  if (auto reloaded = app->ReloadData(); !reloaded) {
    util::log::Warning("failed to reload hosts after saving one: " + reloaded.error().Message());
  }
  form.modalOpen = false;
}

void AppView::choosePrivateKeyFile() {
  toolkit::OpenFileOptions options;
  options.title = "选择 SSH 私钥文件";
  options.startFolder = keyChooserStart(hostForm.formKeyPath);
  options.showHidden = true;
  fileDialogs.Open(std::move(options), [this](const toolkit::FileDialogResult& chosen) {
    // The answer may come after the dialog closed; the field keeps it for the next save.
    if (chosen && !chosen->empty()) {
      hostForm.formKeyPath = chosen->front();
      requestRedraw();
    }
  });
}

void AppView::renderHostFormDialog(Frame& f, const Theme& t) {
  HostFormState& form = hostForm;
  const bool editing = !form.formID.empty();
  toolkit::Modal(f, form.modalOpen, dialogBox(t, "host_form_dialog"), [&](const Element&) {
    dialogHeader(f, t, editing ? Icons().iconServer : Icons().iconPlus,
                 editing ? "编辑主机配置" : "添加主机");
    toolkit::Text(f, "配置 SSH 远程主机连接凭据，密码与秘钥将由 AES-256 本地加密",
                  {.size = 12, .color = t.TextMuted, .wrap = true});
    dialogError(f, t, form.formErrorMsg);
    const int auth = form.formAuthType == model::auth_type::Password ? 0
                     : isKeyAuth(form.formAuthType)                  ? 1
                     : form.formAuthType == model::auth_type::Local  ? 2
                                                                     : -1;
    switch (segmentedSwitch(f, t, "host_form_auth", {"密码认证", "私钥认证", "本地终端"}, auth)) {
      case 0:
        form.formAuthType = model::auth_type::Password;
        break;
      case 1:
        form.formAuthType = model::auth_type::Key;
        if (util::TrimSpace(form.formKeyPath).empty()) {
          form.formKeyPath = getDefaultPrivateKeyPath();
        }
        break;
      case 2:
        form.formAuthType = model::auth_type::Local;
        if (form.formName.empty()) {
          form.formName = "本地终端";
        }
        break;
      default:
        break;
    }
    renderHostFormInputs(f, t);
    Style buttons;
    buttons.gap = 2 * spacing(t);
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      toolkit::Spacer(f);
      if (secondaryButton(f, "取消", {.key = "host_form_cancel"}).Clicked) {
        form.modalOpen = false;
      }
      if (primaryButton(f, "保存配置", {.key = "host_form_save"}).Clicked) {
        saveHostForm();
      }
    });
  });
}

void AppView::renderHostFormInputs(Frame& f, const Theme& t) {
  HostFormState& form = hostForm;
  bool submitted = false;
  auto input = [&](std::string& value, toolkit::InputStyle style) {
    style.grow = 1;
    Style row;
    row.align = Align::Center;
    toolkit::Row(f, row, [&](const Element&) {
      submitted |= toolkit::TextInput(f, value, style).submitted;
    });
  };
  Style column;
  column.gap = 2.5f * spacing(t);
  column.align = Align::Stretch;
  toolkit::Column(f, column, [&](const Element&) {
    labelled(f, t, "主机别名", [&](const Element&) {
      input(form.formName, {.placeholder = "例如：生产网关、开发服务器",
                            .autofocus = true,
                            .key = "host_form_name"});
    });
    if (form.formAuthType == model::auth_type::Local) {
      labelled(f, t, "Shell 类型", [&](const Element&) {
        constexpr std::string_view kShells[] = {model::shell_type::Auto, model::shell_type::Busybox,
                                                model::shell_type::PowerShell,
                                                model::shell_type::Cmd};
        const std::string_view current =
            form.formShellType.empty() ? model::shell_type::Auto : form.formShellType;
        const auto at = std::ranges::find(kShells, current);
        const int selected = at == std::end(kShells) ? -1 : static_cast<int>(at - kShells);
        const int chosen = segmentedSwitch(f, t, "host_form_shell",
                                           {"自动探测", "BusyBox", "PowerShell", "CMD"}, selected);
        if (chosen >= 0) {
          form.formShellType = kShells[chosen];
        }
        toolkit::Text(f, "提示: 自动模式优先使用内置 BusyBox 虚拟 Bash，若未检测到则降级原生控制台",
                      {.size = 11, .color = t.TextMuted, .wrap = true});
      });
    } else {
      Style row;
      row.gap = 2 * spacing(t);
      toolkit::Row(f, row, [&](const Element&) {
        labelled(
            f, t, "主机地址",
            [&](const Element&) {
              input(form.formAddress,
                    {.placeholder = "IP 或域名，如 192.168.1.100", .key = "host_form_address"});
            },
            1);
        labelled(f, t, "端口", [&](const Element&) {
          submitted |=
              toolkit::TextInput(f, form.formPort,
                                 {.placeholder = "22", .width = 80, .key = "host_form_port"})
                  .submitted;
        });
      });
      labelled(f, t, "用户名", [&](const Element&) {
        input(form.formUsername, {.placeholder = "例如 root", .key = "host_form_username"});
      });
      if (form.formAuthType == model::auth_type::Password) {
        labelled(f, t, "密码", [&](const Element&) {
          input(form.formPassword,
                {.placeholder = "请输入连接密码", .masked = true, .key = "host_form_password"});
        });
      } else if (isKeyAuth(form.formAuthType)) {
        labelled(f, t, "私钥路径", [&](const Element&) {
          Style row;
          row.gap = 2 * spacing(t);
          row.align = Align::Center;
          toolkit::Row(f, row, [&](const Element&) {
            submitted |=
                toolkit::TextInput(
                    f, form.formKeyPath,
                    {.placeholder = "~/.ssh/id_rsa", .grow = 1, .key = "host_form_key_path"})
                    .submitted;
            if (secondaryButton(f, "选择文件", {.key = "host_form_choose_key"}).Clicked) {
              choosePrivateKeyFile();
            }
          });
        });
      }
    }
  });
  if (submitted) {
    saveHostForm();
  }
}

}  // namespace corvane::ui
