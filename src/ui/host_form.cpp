/*
 * Runs the dialog that adds and edits hosts. One of the open methods fills hostForm,
 * renderHostFormDialog then draws and edits it frame by frame, and saveHostForm checks the fields,
 * writes the record and closes the dialog. A key path not yet looked up interrupts the save: a
 * background task tests the file, and consumeKeyFileCheck picks up the answer in a later frame and
 * either resumes the save or warns. The form belongs to the view, while the answer slot is shared
 * with the background task under its own mutex.
 */
#include "ui/host_form.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/model/ssh_command.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "platform/background.h"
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

// The colour a host gets when no stored record supplies one.
constexpr std::string_view kSavedColor = "#0366D6";
// The empty list the jump host section is given when there is no app.
const SavedHosts kNoHosts;
// The host dialog's width (dialogBox's): the jump host takes half of it, and a long host name
// is cut short rather than widening the dialog.
constexpr float kFormWidth = 440;

// An empty home counts as none. Otherwise the callers would join ".ssh" to nothing and look in the
// working directory.
std::optional<fs::path> homeDir() {
  auto home = platform::HomeDir();
  if (!home || home->empty()) {
    return std::nullopt;
  }
  return fs::path(*home);
}

// Forgets what the last opening left: a key check under way (its answer is for a form no
// longer shown) and the keyboard's return to a field.
void resetFormProgress(HostFormState& form) {
  // An answer still on its way carries the old number and is ignored by consumeKeyFileCheck: with
  // check 4 running, the form now expects 5. The busy flag has to be cleared here as well, because
  // the ignored answer will not do it and saveHostForm refuses to run while it is set.
  ++form.keyCheckSeq;
  form.keyCheckBusy = false;
  form.keyFoundPath.clear();
  form.keyWarnedPath.clear();
  form.refocusField.clear();
  form.refocused = false;
}

// The form works with Key and the stored record with KeyFile; both mean a key read from a path.
// Key text held in the record, KeyContent, is not included.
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
  // With the home /home/u, "~/keys/id" becomes "/home/u/keys/id" and the chooser opens in
  // /home/u/keys. Both characters of "~/" must go: joining a path that starts with a slash would
  // replace the home instead of extending it.
  if (home && path.starts_with("~/")) {
    path = (*home / path.substr(2)).string();
  }
  std::error_code ec;
  // A bare file name has no parent folder, so the default start is kept, as it is for a folder
  // that does not exist.
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && fs::is_directory(folder, ec)) {
    start = folder.string();
  }
  return start;
}

// The saved record the form edits, so that what the form does not show (the key text, its pass
// phrase, the colour, the place in the list) is saved as it was stored. Its
// forwards are the form's own list.
std::optional<model::Host> storedHost(const app::App& app, const std::string& id) {
  // Returns a copy: the form's values can be written into it without touching the loaded list
  // before the store has accepted them.
  for (const auto& host : app.Hosts) {
    if (host->ID == id) {
      return *host;
    }
  }
  return std::nullopt;
}

// Expands a leading "~/" only. A lone "~", a "~name/" path and any path when there is no home come
// back unchanged.
std::string expandHome(const std::string& path) {
  const std::optional<fs::path> home = homeDir();
  return home && path.starts_with("~/") ? (*home / path.substr(2)).string() : path;
}

// Runs on the background thread of checkKeyFile. The error code overloads report a failed lookup
// without throwing there, and a directory does not pass as a key file.
bool keyFileExists(const std::string& path) {
  std::error_code ec;
  const fs::path expanded = expandHome(path);
  return fs::exists(expanded, ec) && !fs::is_directory(expanded, ec);
}

}  // namespace

// The first existing file wins, in the order of the list. The path is returned with "~/"
// unexpanded, and expandHome resolves it when it is checked. The fallback is returned whether or
// not it exists, so a save with it can still end in the missing file warning.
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

// The form object is reused from one opening to the next, so what the last host left, its password
// above all, has to be cleared here. An empty formID is what marks the host as new for the
// dialog's title and for saveHostForm.
void AppView::openCreateModal() {
  HostFormState& form = hostForm;
  form.formID.clear();
  form.formName.clear();
  form.formAddress.clear();
  form.formPassword.clear();
  form.formErrorMsg.clear();
  resetFormProgress(form);
  form.formPort = "22";
  form.formUsername = "root";
  form.formAuthType = model::auth_type::Password;
  form.formKeyPath = getDefaultPrivateKeyPath();
  form.formShellType = "auto";
  form.formJump = {};
  form.formForwardAgent = false;
  resetForwards(form.formForwards, {});
  resetHostLog(form.formLog, {});
  // A new host starts in the first group.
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
  // KeyFile is shown as Key, the kind the form's switch and key check work with; saveHostForm
  // turns it back. Other kinds, stored key text included, pass through.
  form.formAuthType =
      host.AuthType == model::auth_type::KeyFile ? model::auth_type::Key : host.AuthType;
  form.formPassword = host.Password;
  form.formKeyPath = host.KeyPath;
  // An empty stored type means automatic, and saveHostForm writes automatic as empty again.
  form.formShellType = host.ShellType.empty() ? model::shell_type::Auto : host.ShellType;
  form.formGroupID = host.GroupID;
  form.formJump = {.hostID = host.JumpHostID};
  form.formForwardAgent = host.ForwardAgent;
  resetForwards(form.formForwards, host.Forwards);
  resetHostLog(form.formLog, host.LogDir);
  form.formErrorMsg.clear();
  resetFormProgress(form);
  form.modalOpen = true;
}

// Builds on openCreateModal, which must run first because it resets the fields set below. As
// formID stays empty, saving adds a record instead of changing one. The address doubles as the
// suggested name.
void AppView::openSaveHostModal(const model::Host& host) {
  openCreateModal();
  hostForm.formName = host.Address;
  hostForm.formAddress = host.Address;
  hostForm.formPort = std::to_string(host.Port);
  hostForm.formUsername = host.Username;
  hostForm.formPassword = host.Password;
  resetForwards(hostForm.formForwards, host.Forwards);
}

// Checks the fields in order and stops at the first problem, leaving its message in the form. It
// may run twice for one press of the button: once up to the key check, and again in full when the
// file was found.
void AppView::saveHostForm() {
  HostFormState& form = hostForm;
  // The save button is disabled during a key check, but Enter in a field still leads here.
  if (form.keyCheckBusy) {
    return;
  }
  const std::string name(util::TrimSpace(form.formName));
  if (name.empty()) {
    form.formErrorMsg = "请输入主机别名";
    return;
  }
  const bool local = form.formAuthType == model::auth_type::Local;
  // A local terminal keeps these values: "localhost", port 0 and no log folder. The network checks
  // below are skipped for it, so a bad port left in the hidden field does not block the save.
  std::string address = "localhost";
  std::int64_t port = 0;
  std::string logDir;
  if (!local) {
    address = util::TrimSpace(form.formAddress);
    if (address.empty()) {
      form.formErrorMsg = "请输入主机 IP 或域名";
      return;
    }
    const std::optional<int> parsed = model::parsePort(util::TrimSpace(form.formPort));
    if (!parsed) {
      form.formErrorMsg = "请输入有效端口号 (1-65535)";
      return;
    }
    port = *parsed;
    auto folder = logFolderToSave(form.formLog);
    if (!folder) {
      form.formErrorMsg = folder.error();
      return;
    }
    logDir = std::move(*folder);
    if (app != nullptr) {
      // Any text returned is the reason why the chosen jump host cannot be used, and it ends the
      // save.
      if (auto loop = jumpChainLoop(app->Hosts, form.formID, name, form.formJump.hostID)) {
        form.formErrorMsg = std::move(*loop);
        return;
      }
    }
    // A forward typed and not yet added is saved too, unless it does not read.
    if (!addTypedForward(form.formForwards)) {
      form.formErrorMsg.clear();  // the forward's own error says why, under its field
      return;
    }
  }
  if (app == nullptr || app->Store == nullptr) {
    form.formErrorMsg = "保存失败: 存储未打开";
    return;
  }
  const std::string keyPath(util::TrimSpace(form.formKeyPath));
  // No file: the login offers the agent's keys and the default keys, as ssh does.
  if (form.formAuthType == model::auth_type::Key && !keyPath.empty() &&
      keyPath != form.keyFoundPath && keyPath != form.keyWarnedPath) {
    // The save ends here and is resumed by consumeKeyFileCheck. A path already found passes the
    // test above, or the resumed save would start another check without end. A path already warned
    // about passes too, so pressing save a second time stores it regardless; editing the path
    // makes it differ from both and brings the check back.
    checkKeyFile(keyPath);
    return;
  }

  model::Host host;
  // Editing starts from the stored record and overwrites what the form knows. A record that is not
  // found is built anew; with an empty formID it also gets the next place in the list.
  if (std::optional<model::Host> stored = storedHost(*app, form.formID)) {
    host = std::move(*stored);
  } else {
    host.ID = form.formID;
    host.ColorTag = kSavedColor;
    host.SortOrder = form.formID.empty() ? app->NextSortOrder() : 0;
  }
  host.GroupID = form.formGroupID;
  host.Name = name;
  host.Address = address;
  host.Port = port;
  host.Username = util::TrimSpace(form.formUsername);
  // The reverse of the mapping in openEditModal.
  host.AuthType =
      form.formAuthType == model::auth_type::Key ? model::auth_type::KeyFile : form.formAuthType;
  // Password and key path are both stored whichever login is selected, so switching the kind later
  // finds the other value still there.
  host.Password = form.formPassword;
  host.KeyPath = keyPath;
  // Cleared first, so a host changed from local to remote does not keep a shell type. For a local
  // one, automatic is stored as empty.
  host.ShellType.clear();
  if (local) {
    host.ShellType = util::TrimSpace(form.formShellType);
    if (host.ShellType == model::shell_type::Auto) {
      host.ShellType.clear();
    }
  }
  // The jump host, forwards and agent forwarding are dropped for a local terminal, even if they
  // were set before the kind was switched.
  host.JumpHostID = local ? std::string() : form.formJump.hostID;
  host.Forwards = local ? std::vector<model::Forward>{} : form.formForwards.list;
  host.LogDir = logDir;
  host.ForwardAgent = !local && form.formForwardAgent;
  host.IsEphemeral = false;

  // On failure the dialog stays open with the user's input. Once the record is stored, a failed
  // reload is merely logged and the dialog closes, since saving again would not help.
  if (auto saved = app->Store->SaveHost(host); !saved) {
    form.formErrorMsg = "保存失败: " + saved.error().Message();
    return;
  }
  if (auto reloaded = app->ReloadData(); !reloaded) {
    util::log::Warning("failed to reload hosts after saving one: " + reloaded.error().Message());
  }
  form.modalOpen = false;
}

// Tests the file away from the UI thread, where a slow disk would hold up the frame. The busy flag
// is set before the task starts, so another save cannot start a second check in between.
void AppView::checkKeyFile(const std::string& path) {
  HostFormState& form = hostForm;
  form.keyCheckBusy = true;
  const std::uint64_t seq = ++form.keyCheckSeq;
  // The task captures the answer slot, the waker, the path and the number, but not the view, so it
  // does not touch the form from its thread.
  platform::RunInBackground("key-check", [check = form.keyCheck, waker = redraw, path, seq] {
    KeyFileCheck::Answer answer{seq, path, keyFileExists(path)};
    {
      std::lock_guard lock(check->mu);
      check->answer = std::move(answer);
    }
    // Woken after the answer is in place and the lock released, so the frame this causes finds it.
    waker->Wake();
  });
}

void AppView::consumeKeyFileCheck() {
  HostFormState& form = hostForm;
  std::optional<KeyFileCheck::Answer> answer;
  {
    std::lock_guard lock(form.keyCheck->mu);
    // Taking the answer out of the slot makes sure it is handled once.
    answer = std::exchange(form.keyCheck->answer, std::nullopt);
  }
  // An outdated answer must not clear the busy flag of a newer check. When the dialog is closed
  // the flag may stay set, because both ways of opening it go through resetFormProgress.
  if (!answer || answer->seq != form.keyCheckSeq || !form.modalOpen) {
    return;
  }
  form.keyCheckBusy = false;
  if (answer->exists) {
    form.keyFoundPath = answer->path;
    // Runs the whole save again, as the fields could be edited during the check. If the path was
    // changed, it no longer equals keyFoundPath and is checked in turn.
    saveHostForm();
    return;
  }
  // Remembering the path turns the button into "仍然保存" and lets the next save with it through.
  form.keyWarnedPath = answer->path;
  form.formErrorMsg = "密钥文件不存在";
}

void AppView::choosePrivateKeyFile() {
  toolkit::OpenFileOptions options;
  options.title = "选择 SSH 私钥文件";
  options.startFolder = keyChooserStart(hostForm.formKeyPath);
  // The usual start folder, .ssh, is itself a hidden one.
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
  // Comes before the dialog is drawn, since it may close it or set the error shown in it.
  consumeKeyFileCheck();
  const bool editing = !form.formID.empty();
  toolkit::Modal(f, form.modalOpen, dialogBox(t, "host_form_dialog"), [&](const Element&) {
    dialogHeader(f, t, editing ? Icons().iconServer : Icons().iconPlus,
                 editing ? "编辑主机配置" : "添加主机");
    toolkit::Text(f, "配置 SSH 远程主机连接凭据，密码与秘钥将由 AES-256 本地加密",
                  {.size = 12, .color = t.TextMuted, .wrap = true});
    dialogError(f, t, form.formErrorMsg);
    const bool keyText = form.formAuthType == model::auth_type::KeyContent;
    // Position of the marked segment: 0 for password, 1 for a key by path or by stored text, 2 for
    // local. An unknown kind gives -1 and matches none.
    const int auth = form.formAuthType == model::auth_type::Password ? 0
                     : isKeyAuth(form.formAuthType) || keyText       ? 1
                     : form.formAuthType == model::auth_type::Local  ? 2
                                                                     : -1;
    switch (segmentedSwitch(f, t, "host_form_auth", {"密码认证", "私钥认证", "本地终端"}, auth)) {
      case 0:
        form.formAuthType = model::auth_type::Password;
        break;
      case 1:
        if (keyText) {
          break;  // already the key kind; "改用私钥文件" leaves the stored text
        }
        form.formAuthType = model::auth_type::Key;
        // Fills in a default only when the field is blank, so switching back and forth keeps a
        // typed path.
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
      // Compares the trimmed path, as saveHostForm does, so the label promises to save anyway just
      // when the save would skip the check.
      const bool warned = form.formAuthType == model::auth_type::Key &&
                          !form.keyWarnedPath.empty() &&
                          util::TrimSpace(form.formKeyPath) == form.keyWarnedPath;
      if (primaryButton(f, warned ? "仍然保存" : "保存配置",
                        {.key = "host_form_save", .enabled = !form.keyCheckBusy})
              .Clicked) {
        saveHostForm();
      }
    });
  });
}

void AppView::renderHostFormInputs(Frame& f, const Theme& t) {
  HostFormState& form = hostForm;
  // Taken out of the form at once, so a focus request lasts for a single frame and does not pull
  // the keyboard back while the user moves on.
  const std::string refocus = std::exchange(form.refocusField, {});
  // Key of the field in which Enter was pressed in this frame; empty when there was none.
  std::string_view submittedIn;
  auto field = [&](std::string& value, toolkit::InputStyle style) {
    style.takeFocus = !refocus.empty() && style.key == refocus;
    if (toolkit::TextInput(f, value, style).submitted) {
      submittedIn = style.key;
    }
  };
  // Wraps `field` in a row of its own and lets it grow. The port and the key path call `field`
  // directly, the one for its fixed width, the other because it shares its row with a button.
  auto input = [&](std::string& value, toolkit::InputStyle style) {
    style.grow = 1;
    Style row;
    row.align = Align::Center;
    toolkit::Row(f, row, [&](const Element&) { field(value, style); });
  };
  Style column;
  column.gap = 2.5f * spacing(t);
  column.align = Align::Stretch;
  toolkit::Column(f, column, [&](const Element&) {
    labelled(f, t, "主机别名", [&](const Element&) {
      // The name takes the keyboard on opening. Once a submit has sent the focus back to some
      // field, `refocused` turns this off, so the two do not compete.
      input(form.formName, {.placeholder = "例如：生产网关、开发服务器",
                            .autofocus = !form.refocused,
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
        // A stored type that is not in the list marks no segment and stays as it is until one is
        // chosen.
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
          field(form.formPort, {.placeholder = "22", .width = 80, .key = "host_form_port"});
        });
      });
      // Beside the user name, so that the dialog keeps its height.
      toolkit::Row(f, row, [&](const Element&) {
        labelled(
            f, t, "用户名",
            [&](const Element&) {
              input(form.formUsername, {.placeholder = "例如 root", .key = "host_form_username"});
            },
            1);
        Style half;
        // Half of what the gap leaves: with a gap of 8 it would be (440 - 8) / 2 = 216.
        half.width = (kFormWidth - row.gap) / 2;
        half.align = Align::Stretch;
        toolkit::Column(f, half, [&](const Element&) {
          renderJumpHostSection(f, t, form.formJump, app != nullptr ? app->Hosts : kNoHosts,
                                form.formID);
        });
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
            field(form.formKeyPath, {.placeholder = "留空则使用 ssh-agent 与默认密钥",
                                     .grow = 1,
                                     .key = "host_form_key_path"});
            if (secondaryButton(f, "选择文件", {.key = "host_form_choose_key"}).Clicked) {
              choosePrivateKeyFile();
            }
          });
        });
      } else if (form.formAuthType == model::auth_type::KeyContent) {
        labelled(f, t, "私钥", [&](const Element&) { storedKeyTextRow(f, t); });
      }
      toolkit::Checkbox(f, form.formForwardAgent, "转发 SSH 代理 (ssh-agent)",
                        "host_form_forward_agent");
      renderForwardsSection(f, t, form.formForwards);
      if (renderHostLogSection(f, t, form.formLog, fileDialogs, refocus == "host_form_log_dir")) {
        submittedIn = "host_form_log_dir";
      }
    }
  });
  // The save waits until all inputs are built, so it sees the edits of this frame and does not
  // change the form while it is being drawn. If the dialog is still open afterwards, because of an
  // error or a running key check, the next frame returns the keyboard to the submitted field.
  if (!submittedIn.empty()) {
    saveHostForm();
    if (form.modalOpen) {
      form.refocusField = submittedIn;
      form.refocused = true;
    }
  }
}

// States that a key text is stored without showing it. The button changes the kind of login and,
// if needed, the path; the text itself stays in the record, because saveHostForm starts from the
// stored copy.
void AppView::storedKeyTextRow(Frame& f, const Theme& t) {
  Style row;
  row.gap = 2 * spacing(t);
  row.align = Align::Center;
  toolkit::Row(f, row, [&](const Element&) {
    toolkit::Text(f, "使用已加密保存的私钥文本",
                  {.size = 12, .color = t.TextMuted, .key = "host_form_key_text"});
    toolkit::Spacer(f);
    if (secondaryButton(f, "改用私钥文件", {.key = "host_form_use_key_file"}).Clicked) {
      hostForm.formAuthType = model::auth_type::Key;
      if (util::TrimSpace(hostForm.formKeyPath).empty()) {
        hostForm.formKeyPath = getDefaultPrivateKeyPath();
      }
    }
  });
}

}  // namespace corvane::ui
