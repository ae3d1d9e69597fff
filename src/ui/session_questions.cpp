/*
 * Brings the questions that session starts wait on to the user, and saves the secrets the answers
 * asked to remember. The pick methods look through the sessions, the active tab's first, and load
 * one unanswered question into the dialog state. Questions and learned secrets are shared with the
 * sessions' own work, so they are read under each session's `mu`. Host key questions go ahead of
 * login questions.
 */
#include "app/app.h"
#include "core/util/log.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

// The question of `slot` a session's start waits on, unanswered; none when it asks nothing.
template <class Ask>
std::shared_ptr<Ask> pendingQuestion(session::TerminalSession& s,
                                     std::shared_ptr<Ask> session::TerminalSession::*slot) {
  // The lock covers only the look at the slot. The caller gets a shared pointer of its own, so the
  // question stays alive after the lock is released.
  std::lock_guard lock(s.mu);
  const std::shared_ptr<Ask>& ask = s.*slot;
  return ask && !ask->Answered() ? ask : nullptr;
}

// Keeps the secrets the user chose to remember with the saved host, encrypted like the rest.
void storeSecrets(app::App& app, const std::string& hostID, const ssh::LearnedSecrets& learned) {
  // The host may have been deleted since the session started; its secrets are then dropped.
  auto saved = std::ranges::find_if(app.Hosts, [&](const auto& h) { return h->ID == hostID; });
  if (saved == app.Hosts.end()) {
    return;
  }
  // Changes are made to a copy, so a failed SaveHost leaves the loaded host as it was. A secret
  // not marked to be remembered leaves the saved value alone.
  model::Host host = **saved;
  if (learned.password && learned.password->remember) {
    host.Password = learned.password->value;
  }
  if (learned.passphrase && learned.passphrase->remember) {
    host.Passphrase = learned.passphrase->value;
  }
  if (auto stored = app.Store->SaveHost(host); !stored) {
    util::log::Warning("cannot remember the password: " + stored.error().Message());
    return;
  }
  if (auto reloaded = app.ReloadData(); !reloaded) {
    util::log::Warning("failed to reload hosts after saving one: " + reloaded.error().Message());
  }
}

}  // namespace

std::vector<std::shared_ptr<session::TerminalSession>> AppView::sessionsActiveFirst() const {
  std::vector<std::shared_ptr<session::TerminalSession>> sessions;
  const int count = static_cast<int>(tabs.size());
  // Tab 0 is passed over here and in the loop below. With four tabs and tab 2 active the order is
  // 2, 1, 3.
  if (activeTabIndex > 0 && activeTabIndex < count && tabs[activeTabIndex].Session) {
    sessions.push_back(tabs[activeTabIndex].Session);
  }
  for (int i = 1; i < count; ++i) {
    if (i != activeTabIndex && tabs[i].Session) {
      sessions.push_back(tabs[i].Session);
    }
  }
  return sessions;
}

void AppView::pickHostKeyQuestion() {
  HostKeyDialogState& d = hostKeyDialog;
  // A question on show stays until it is answered, even if the user switches tabs meanwhile. After
  // that the state is cleared, which closes the dialog unless another session is asking.
  if (d.ask && !d.ask->Answered()) {
    return;
  }
  d = {};
  for (const auto& s : sessionsActiveFirst()) {
    if (auto ask = pendingQuestion(*s, &session::TerminalSession::PendingHostKey)) {
      d = {ask, s->Host->Name, true};
      return;
    }
  }
}

void AppView::pickLoginQuestion() {
  LoginDialogState& d = loginDialog;
  // Waits for the host key dialog to close, so the two are not up together.
  if ((d.ask && !d.ask->Answered()) || hostKeyDialog.open) {
    return;
  }
  d = {};
  for (const auto& s : sessionsActiveFirst()) {
    if (auto ask = pendingQuestion(*s, &session::TerminalSession::PendingLogin)) {
      OpenLoginDialog(d, ask, s->Host->Name, !s->Host->IsEphemeral);
      return;
    }
  }
}

void AppView::rememberTypedSecrets() {
  for (const auto& s : sessionsActiveFirst()) {
    std::optional<ssh::LearnedSecrets> learned;
    {
      std::lock_guard lock(s->mu);
      // Taking the secrets out under the lock means they are handled once, and saving them happens
      // after the lock is released. They are taken out for a temporary host as well, but not
      // stored.
      learned = std::exchange(s->SecretsToRemember, std::nullopt);
    }
    if (learned && app != nullptr && app->Store != nullptr && !s->Host->IsEphemeral) {
      storeSecrets(*app, s->Host->ID, *learned);
    }
  }
}

void AppView::renderLoginDialog(toolkit::Frame& f, const toolkit::Theme& t) {
  // Picking comes before drawing so that a new question appears in this very frame.
  rememberTypedSecrets();
  pickLoginQuestion();
  DrawLoginDialog(f, t, loginDialog);
}

}  // namespace corvane::ui
