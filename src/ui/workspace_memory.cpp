/*
 * Turns the kept workspace into JSON text and back. Both directions must use the same key names:
 * decoding demands each field, and one that is missing or of the wrong type makes the whole text
 * count as no workspace, so a caller never gets a half-filled one.
 */
#include "ui/workspace_memory.h"

#include <nlohmann/json.hpp>

namespace corvane::ui {
namespace {

// Compared for equality when decoding, so raising it discards every workspace kept under the
// earlier number.
constexpr int kVersion = 1;

nlohmann::json encodeTab(const KeptTab& tab) {
  return {{"kind", tab.kind == KeptTab::Kind::Editor ? "editor" : "terminal"},
          {"host", tab.hostID},
          {"local", tab.local},
          {"title", tab.title},
          {"custom_title", tab.customTitle},
          {"dir", tab.dir},
          {"path", tab.path},
          {"session_of", tab.sessionOf}};
}

KeptTab decodeTab(const nlohmann::json& in) {
  KeptTab tab;
  // Any kind other than "editor" is read as a terminal, without an error.
  tab.kind = in.at("kind").get<std::string>() == "editor" ? KeptTab::Kind::Editor
                                                          : KeptTab::Kind::Terminal;
  tab.hostID = in.at("host").get<std::string>();
  tab.local = in.at("local").get<bool>();
  tab.title = in.at("title").get<std::string>();
  tab.customTitle = in.at("custom_title").get<bool>();
  tab.dir = in.at("dir").get<std::string>();
  tab.path = in.at("path").get<std::string>();
  tab.sessionOf = in.at("session_of").get<int>();
  return tab;
}

}  // namespace

std::string EncodeWorkspace(const KeptWorkspace& workspace) {
  nlohmann::json tabs = nlohmann::json::array();
  for (const KeptTab& tab : workspace.tabs) {
    tabs.push_back(encodeTab(tab));
  }
  return nlohmann::json{{"version", kVersion},
                        {"tabs", std::move(tabs)},
                        {"active_tab", workspace.activeTab},
                        {"layout", workspace.layout},
                        {"active_pane", workspace.activePane},
                        {"panes", workspace.panes}}
      .dump();
}

std::optional<KeptWorkspace> DecodeWorkspace(std::string_view text) {
  // With exceptions turned off here, malformed text yields a discarded value, which the is_object
  // test below rejects.
  const nlohmann::json in = nlohmann::json::parse(text, nullptr, false);
  try {
    // A missing version reads as 0 and is refused; one that is not a number throws, which is why
    // this test sits inside the try.
    if (!in.is_object() || in.value("version", 0) != kVersion) {
      return std::nullopt;
    }
    KeptWorkspace workspace;
    for (const nlohmann::json& tab : in.at("tabs")) {
      workspace.tabs.push_back(decodeTab(tab));
    }
    workspace.activeTab = in.at("active_tab").get<int>();
    workspace.layout = in.at("layout").get<int>();
    workspace.activePane = in.at("active_pane").get<int>();
    // Fewer than four entries throw and reject the text.
    workspace.panes = in.at("panes").get<std::array<int, 4>>();
    return workspace;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace corvane::ui
