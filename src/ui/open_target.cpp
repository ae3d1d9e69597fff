// A link or a command-line target opened in the window, through the same steps as a host typed
// into quick connect, so that both make the same temporary host.
#include <utility>

#include "core/model/link_host.h"
#include "ui/app_view.h"

namespace corvane::ui {

void AppView::OpenConnectTarget(const model::ConnectTarget& target) {
  if (app != nullptr) {
    if (auto saved = model::FindNamedHost(app->Hosts, target)) {
      openHostSession(std::move(saved));
      requestRedraw();
      return;
    }
  }
  QuickConnectState typed = std::exchange(quickConnect, QuickConnectState{});
  QuickConnectState& qc = quickConnect;
  // The brackets keep an IPv6 address's last group from reading as a port.
  const bool ipv6 = target.Address.find(':') != std::string::npos;
  qc.quickConnectTarget = ipv6 ? "[" + target.Address + "]" : target.Address;
  qc.quickConnectHost = target.Address;
  qc.quickConnectPort = target.Port > 0 ? std::to_string(target.Port) : "";
  qc.quickConnectUser = target.Username;
  submitQuickConnect();
  quickConnect = std::move(typed);
  requestRedraw();
}

}  // namespace corvane::ui
