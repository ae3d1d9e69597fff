/*
 * Turns one typed target, either an ssh command or user:password@host:port, into a temporary host
 * and opens a session to it. Each change of the target rewrites the dialog's fields with what it
 * names, then fills gaps from ~/.ssh/config. That config arrives later through a loader, so the
 * target is read once more when it does. Submitting reads the target again, refuses forwards or
 * jumps that do not parse, registers the jump hosts and only then opens the session. The dialog
 * and the submit share their state through quickConnect.
 */
#include "ui/quick_connect.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ssh_command.h"
#include "core/model/ssh_config.h"
#include "core/util/text.h"
#include "core/util/uuid.h"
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

using toolkit::Align;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

constexpr int kDefaultPort = 22;

// Takes the lowest digit first and puts each new one in front. For 71, the remainder 35 gives "z",
// then 1 gives "1", making "1z". The do-while makes 0 come out as "0" rather than as an empty
// string.
std::string base36(std::uint64_t n) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n != 0);
  return out;
}

// The forwards the connection will start, under the target that named them.
void forwardsLine(Frame& f, const Theme& t, const std::vector<model::Forward>& forwards) {
  if (forwards.empty()) {
    return;
  }
  std::string line = "端口转发：";
  for (size_t i = 0; i < forwards.size(); ++i) {
    line += (i == 0 ? "" : "，") + model::DescribeForward(forwards[i]);
  }
  // Keyed, so that showing it leaves the fields after it their identities and the keyboard.
  toolkit::Text(f, line,
                {.size = 12, .color = t.TextMuted, .key = "quick_connect_forwards", .wrap = true});
}

// Compares without regard to case; names of different length are unequal.
bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // The cast is needed because std::tolower is undefined for negative char values, which bytes
    // outside ASCII can be.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// What ~/.ssh/config says of `name` when it is one of its aliases.
std::optional<model::SshConfigHost> aliasSettings(const QuickConnectState& qc,
                                                  const std::string& name) {
  // Until the loader has delivered the config, no name counts as an alias.
  if (!qc.sshConfig ||
      !std::ranges::any_of(model::SshConfigAliases(qc.sshConfig->config),
                           [&](const std::string& a) { return sameName(a, name); })) {
    return std::nullopt;
  }
  return model::ResolveSshHost(qc.sshConfig->config, name, qc.sshConfig->home);
}

// Fills in what ~/.ssh/config says of an alias where the target left the details open, as
// `ssh alias` would: what the target names itself wins. The alias's ProxyJump is its chain.
void applySshConfigAlias(QuickConnectState& qc, const std::string& name, bool userGiven,
                         bool portGiven) {
  // Cleared before the lookup, so that a target that has stopped being an alias does not keep the
  // key or the chain of the earlier one. An empty name can be passed for just this effect.
  qc.quickConnectAlias.clear();
  qc.quickConnectKeyPath.clear();
  qc.quickConnectJumps.clear();
  const std::optional<model::SshConfigHost> host = aliasSettings(qc, name);
  if (!host) {
    return;
  }
  qc.quickConnectAlias = name;
  // The field now shows the real host name while the target keeps the alias, so a later sync can
  // still find the alias by name.
  qc.quickConnectHost = host->hostName;
  // An alias without a user takes the local user name, as ssh does, rather than the dialog's
  // "root".
  const std::string& user = host->user.empty() ? qc.sshConfig->localUser : host->user;
  if (!userGiven && !user.empty()) {
    qc.quickConnectUser = user;
  }
  // A port of 0 means the alias sets none, and the field keeps its value.
  if (!portGiven && host->port > 0) {
    qc.quickConnectPort = std::to_string(host->port);
  }
  qc.quickConnectKeyPath = host->identityFile;
  qc.quickConnectJumps = host->proxyJump;
}

// One hop of the chain as a temporary host that logs in as a quick connect without a password
// does; an alias of ~/.ssh/config takes its settings where the hop leaves them open.
std::shared_ptr<model::Host> jumpHost(const QuickConnectState& qc, const model::SshJumpHop& hop,
                                      const std::string& via) {
  auto host = std::make_shared<model::Host>();
  // A UUID rather than the clock, since the hops of one chain are made right after each other and
  // need distinct IDs.
  host->ID = "ephemeral-" + util::NewUUID();
  host->Address = hop.host;
  host->Username = hop.user;
  host->Port = hop.port;
  if (const std::optional<model::SshConfigHost> alias = aliasSettings(qc, hop.host)) {
    host->Address = alias->hostName;
    if (host->Username.empty()) {
      host->Username = alias->user.empty() ? qc.sshConfig->localUser : alias->user;
    }
    // The hop's own port comes first, then the alias's, then the default below: a hop without a
    // port whose alias says 2222 gets 2222, and one with no alias gets 22.
    host->Port = host->Port > 0 ? host->Port : alias->port;
    host->KeyPath = alias->identityFile;
  }
  host->Name = "临时: " + host->Address;
  host->Port = host->Port > 0 ? host->Port : kDefaultPort;
  host->Username = host->Username.empty() ? "root" : host->Username;
  host->AuthType = host->KeyPath.empty() ? model::auth_type::Password : model::auth_type::KeyFile;
  // The ID of the hop to go through to reach this one.
  host->JumpHostID = via;
  host->IsEphemeral = true;
  return host;
}

// Writes a hop as user@host:port, leaving out what is not set. An IPv6 host gets brackets only
// when a port follows, to keep the two apart: ::1 with user admin and port 2222 reads
// "admin@[::1]:2222", and without a port "admin@::1".
std::string hopText(const model::SshJumpHop& hop) {
  const bool v6 = hop.host.find(':') != std::string::npos;
  std::string text = v6 && hop.port > 0 ? "[" + hop.host + "]" : hop.host;
  text = hop.user.empty() ? text : hop.user + "@" + text;
  return hop.port > 0 ? text + ":" + std::to_string(hop.port) : text;
}

// The jump hosts the connection will go through, under the target that named them.
void jumpsLine(Frame& f, const Theme& t, const std::vector<model::SshJumpHop>& jumps) {
  if (jumps.empty()) {
    return;
  }
  std::string line = "经由跳板机 ";
  for (size_t i = 0; i < jumps.size(); ++i) {
    line += (i == 0 ? "" : " → ") + hopText(jumps[i]);
  }
  toolkit::Text(f, line,
                {.size = 12, .color = t.TextMuted, .key = "quick_connect_jumps", .wrap = true});
}

// Says which alias the details came from, and the key it logs in with.
void aliasLine(Frame& f, const Theme& t, const QuickConnectState& qc) {
  if (qc.quickConnectAlias.empty()) {
    return;
  }
  std::string line = "已使用 ~/.ssh/config 中 " + qc.quickConnectAlias + " 的设置";
  if (!qc.quickConnectKeyPath.empty()) {
    line += "，私钥 " + qc.quickConnectKeyPath;
  }
  toolkit::Text(f, line,
                {.size = 12, .color = t.TextMuted, .key = "quick_connect_alias", .wrap = true});
}

}  // namespace

// Builds the ID from the time in nanoseconds, written in base 36; a time before the epoch gets a
// minus sign.
std::string ephemeralHostID(std::chrono::system_clock::time_point now) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // Subtracting from 0 as unsigned gives the magnitude even for the lowest 64-bit value, whose
  // signed negation would overflow.
  return "ephemeral-" + (ns < 0 ? "-" + base36(0 - static_cast<std::uint64_t>(ns))
                                : base36(static_cast<std::uint64_t>(ns)));
}

// Resets the details of the last use, its password included, before showing the dialog. A config
// read earlier is kept and serves until the new read is taken.
void AppView::openQuickConnectModal() {
  QuickConnectState& qc = quickConnect;
  qc.quickConnectTarget.clear();
  qc.quickConnectHost.clear();
  qc.quickConnectPassword.clear();
  qc.quickConnectErrorMsg.clear();
  qc.quickConnectForwards.clear();
  qc.quickConnectPort = std::to_string(kDefaultPort);
  qc.quickConnectUser = "root";
  qc.quickConnectAlias.clear();
  qc.quickConnectKeyPath.clear();
  qc.quickConnectJumps.clear();
  qc.quickConnectModalOpen = true;
  // The redraw callback is passed so that a frame follows the load, in which
  // renderQuickConnectDialog can take the result.
  qc.sshConfigLoader.Start(redraw);
}

void AppView::openQuickConnectWithHost(const model::Host& host) {
  QuickConnectState& qc = quickConnect;
  qc.quickConnectTarget = host.Address;
  qc.quickConnectHost = host.Address;
  qc.quickConnectPort = std::to_string(host.Port > 0 ? host.Port : kDefaultPort);
  qc.quickConnectUser = host.Username.empty() ? "root" : host.Username;
  qc.quickConnectPassword = host.Password;
  qc.quickConnectErrorMsg.clear();
  qc.quickConnectForwards = host.Forwards;
  qc.quickConnectAlias.clear();
  qc.quickConnectKeyPath.clear();
  qc.quickConnectJumps.clear();
  qc.quickConnectModalOpen = true;
  qc.sshConfigLoader.Start(redraw);
  // The host's address may be an alias of ~/.ssh/config: the details follow it once read.
  syncQuickConnectFieldsFromTarget();
}

// Copies into the fields what the target names and leaves the others as they are, then applies a
// matching alias. It runs on each change of the target, when the config arrives and on submit, so
// it must give the same result when repeated.
void AppView::syncQuickConnectFieldsFromTarget() {
  QuickConnectState& qc = quickConnect;
  const std::string_view target = util::TrimSpace(qc.quickConnectTarget);
  // With no target, the fields stand as typed and can be submitted on their own.
  if (target.empty()) {
    return;
  }
  if (const auto parsed = model::ParseSSHCommand(target)) {
    if (!parsed->Address.empty()) {
      qc.quickConnectHost = parsed->Address;
    }
    if (!parsed->Username.empty()) {
      qc.quickConnectUser = parsed->Username;
    }
    if (parsed->Port > 0) {
      qc.quickConnectPort = std::to_string(parsed->Port);
    }
    if (!parsed->Password.empty()) {
      qc.quickConnectPassword = parsed->Password;
    }
    // Replaced outright, unlike the fields above: a command without forwards must drop those of
    // the earlier one.
    qc.quickConnectForwards = parsed->Forwards;
    // The alias lookup needs to know whether user and port were written out, which the filled
    // fields cannot tell, as they also hold defaults.
    if (const auto named = model::ReadSSHCommandTarget(target)) {
      applySshConfigAlias(qc, named->address, named->user.has_value(), named->port.has_value());
    } else {
      // No readable target: the empty name clears what an earlier alias left.
      applySshConfigAlias(qc, {}, false, false);
    }
    // The line's own chain wins over the alias's; one that does not read shows none and is
    // refused on submit.
    auto jumps = model::ReadSSHCommandJumps(target);
    if (!jumps) {
      qc.quickConnectJumps.clear();
    } else if (jumps->named) {
      qc.quickConnectJumps = std::move(jumps->hops);
    }
    return;
  }
  // user:password@host:port, the user part and the port optional.
  std::string_view hostPart = target;
  bool userGiven = false;
  bool portGiven = false;
  // For "root:pw@example:2222" this gives user "root", password "pw" and host part "example:2222",
  // from which the next step takes port 2222 and host "example".
  if (const size_t at = target.find('@'); at != std::string_view::npos) {
    userGiven = true;
    const std::string_view userInfo = target.substr(0, at);
    const size_t colon = userInfo.find(':');
    // Without a colon the position is npos, and substr then takes the whole user part.
    qc.quickConnectUser = userInfo.substr(0, colon);
    if (colon != std::string_view::npos) {
      qc.quickConnectPassword = userInfo.substr(colon + 1);
    }
    hostPart = target.substr(at + 1);
  }
  if (const size_t colon = hostPart.rfind(':'); colon != std::string_view::npos) {
    // Only text that reads as a port is cut off; otherwise the colon stays part of the address.
    if (const auto port = model::parsePort(hostPart.substr(colon + 1))) {
      qc.quickConnectPort = std::to_string(*port);
      hostPart = hostPart.substr(0, colon);
      portGiven = true;
    }
  }
  const std::string address(model::stripAddressQuotes(hostPart));
  if (!address.empty()) {
    qc.quickConnectHost = address;
  }
  applySshConfigAlias(qc, address, userGiven, portGiven);
}

// Checks come before any host is made, so a refused submit leaves the dialog open with its message
// and no session or jump host behind.
void AppView::submitQuickConnect() {
  // Must come first: the host, key, forwards and jumps used below are the ones this fills in.
  syncQuickConnectFieldsFromTarget();
  QuickConnectState& qc = quickConnect;
  std::string address(util::TrimSpace(qc.quickConnectHost));
  if (address.empty()) {
    address = util::TrimSpace(qc.quickConnectTarget);
  }
  if (address.empty()) {
    qc.quickConnectErrorMsg = "请输入主机 IP 或域名";
    return;
  }
  // A forward the line asks for and that does not read is refused rather than left out: the
  // user counts on it once connected.
  if (auto forwards = model::ReadSSHCommandForwards(qc.quickConnectTarget); !forwards) {
    qc.quickConnectErrorMsg = forwards.error().Message();
    return;
  }
  // Refused for the same reason: connecting without the jump hosts asked for would take a
  // different route.
  if (auto jumps = model::ReadSSHCommandJumps(qc.quickConnectTarget); !jumps) {
    qc.quickConnectErrorMsg = jumps.error().Message();
    return;
  }
  const std::string_view user = util::TrimSpace(qc.quickConnectUser);
  auto host = std::make_shared<model::Host>();
  host->ID = ephemeralHostID(std::chrono::system_clock::now());
  host->Name = "临时: " + address;
  host->Address = address;
  // A port field that does not parse falls back to 22.
  host->Port = model::parsePort(util::TrimSpace(qc.quickConnectPort)).value_or(kDefaultPort);
  host->Username = user.empty() ? "root" : user;
  host->Password = qc.quickConnectPassword;
  host->AuthType = model::auth_type::Password;
  // A key from the alias switches the login to the key file; the password typed is still carried
  // along.
  if (!qc.quickConnectKeyPath.empty()) {
    host->AuthType = model::auth_type::KeyFile;
    host->KeyPath = qc.quickConnectKeyPath;
  }
  host->IsEphemeral = true;
  host->Forwards = qc.quickConnectForwards;
  // Links the chain from the near end. For hops A and B, A is made with the host's initial
  // JumpHostID, B goes through A, and the host ends up going through B.
  for (const model::SshJumpHop& hop : qc.quickConnectJumps) {
    auto jump = jumpHost(qc, hop, host->JumpHostID);
    // Taken before the move below gives the pointer away. The jumps are registered before the
    // session opens, so that their IDs can be found.
    host->JumpHostID = jump->ID;
    jumpHosts->Add(std::move(jump));
  }
  qc.quickConnectModalOpen = false;
  openNewHostSession(std::move(host));
}

void AppView::renderQuickConnectDialog(Frame& f, const Theme& t) {
  QuickConnectState& qc = quickConnect;
  // The result is taken even when the dialog is closed, so the next opening has it. An open dialog
  // reads its target again, as an alias typed earlier could not be recognised yet.
  if (auto loaded = qc.sshConfigLoader.Take()) {
    qc.sshConfig = std::move(*loaded);
    if (qc.quickConnectModalOpen) {
      syncQuickConnectFieldsFromTarget();
    }
  }
  bool submitted = false;
  // Draws a text field that fills its row and gathers Enter into submitted; the result is returned
  // for callers that need to know of changes.
  auto input = [&](std::string& value, toolkit::InputStyle style) {
    style.grow = 1;
    toolkit::InputResult result;
    toolkit::Row(f, {}, [&](const Element&) { result = toolkit::TextInput(f, value, style); });
    submitted |= result.submitted;
    return result;
  };
  auto fields = [&](const Element&) {
    labelled(f, t, "连接目标", [&](const Element&) {
      if (input(qc.quickConnectTarget, {.placeholder = "如 root@192.168.1.100 或直接粘贴 ssh 命令",
                                        .autofocus = true,
                                        .key = "quick_connect_target"})
              .changed) {
        // Forwards belong to the line they were read from.
        qc.quickConnectForwards.clear();
        // Needed here because the sync returns early for an emptied target and would leave the old
        // chain in place.
        qc.quickConnectJumps.clear();
        syncQuickConnectFieldsFromTarget();
      }
      aliasLine(f, t, qc);
      jumpsLine(f, t, qc.quickConnectJumps);
      forwardsLine(f, t, qc.quickConnectForwards);
    });
    Style pair;
    pair.gap = 2 * spacing(t);
    toolkit::Row(f, pair, [&](const Element&) {
      labelled(
          f, t, "主机地址",
          [&](const Element&) {
            input(qc.quickConnectHost, {.placeholder = "IP 或域名", .key = "quick_connect_host"});
          },
          1);
      labelled(f, t, "端口", [&](const Element&) {
        // Drawn without the input helper, which would make the field grow past its fixed width.
        submitted |=
            toolkit::TextInput(f, qc.quickConnectPort,
                               {.placeholder = "22", .width = 80, .key = "quick_connect_port"})
                .submitted;
      });
    });
    toolkit::Row(f, pair, [&](const Element&) {
      labelled(
          f, t, "用户名",
          [&](const Element&) {
            input(qc.quickConnectUser, {.placeholder = "root", .key = "quick_connect_user"});
          },
          1);
      labelled(
          f, t, "密码",
          [&](const Element&) {
            input(qc.quickConnectPassword,
                  {.placeholder = "可选", .masked = true, .key = "quick_connect_password"});
          },
          1);
    });
  };
  auto body = [&](const Element&) {
    dialogHeader(f, t, Icons().iconServer, "快速连接");
    toolkit::Text(f, "临时建立 SSH 连接，断开后自动销毁，不保存至主机列表。",
                  {.size = 12, .color = t.TextMuted, .wrap = true});
    dialogError(f, t, qc.quickConnectErrorMsg);
    Style inputs;
    inputs.gap = 2.5f * spacing(t);
    inputs.align = Align::Stretch;
    toolkit::Column(f, inputs, fields);
    Style buttons;
    buttons.gap = 2 * spacing(t);
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      toolkit::Spacer(f);
      if (secondaryButton(f, "取消", {.key = "quick_connect_cancel"}).Clicked) {
        qc.quickConnectModalOpen = false;
      }
      if (primaryButton(f, "连接", {.key = "quick_connect_submit"}).Clicked) {
        submitted = true;
      }
    });
  };
  toolkit::Modal(f, qc.quickConnectModalOpen, dialogBox(t, "quick_connect_dialog"), body);
  // Acting once the modal is drawn keeps the fields steady while they are in use, and Enter and
  // the button in one frame still submit only once.
  if (submitted) {
    submitQuickConnect();
  }
}

}  // namespace corvane::ui
