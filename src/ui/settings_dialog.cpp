/*
 * Draws the preferences dialog and applies what the user changes in it. openSettingsModal resets
 * the dialog's state and raises settingsModalOpen. renderSettingsDialog then builds the header, a
 * three-way tab switch, the chosen tab and a closing button, reading its values from AppView's
 * members. A click or a flipped switch goes straight to a setter, so a change takes effect at once
 * and there is no separate step to apply or cancel. The two setters defined here change the
 * running state first and write to the store afterwards, where a failed write is logged and not
 * shown.
 */
#include <string>

#include "core/util/log.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/terminal_settings_tab.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

// Width of the whole dialog; the tabs lay themselves out inside it.
constexpr float kSettingsWidth = 400;

// A thin separator between the parts of the dialog. It sets a height and no width, so the width
// comes from the layout around it.
void rule(Frame& f, const Theme& t) {
  Style line;
  line.height = 1;
  line.background = t.Border;
  toolkit::Box(f, line);
}

// A card's title above its description, taking the room the card leaves.
void titled(Frame& f, const Theme& t, std::string_view title, std::string_view description,
            toolkit::Body besideTitle) {
  // Growing pushes whatever follows in the card, such as a switch or a check mark, to the far
  // edge. Shrinking lets a long description wrap inside the card instead of widening it.
  Style column;
  column.grow = 1;
  column.shrink = true;
  column.gap = 2;
  toolkit::Column(f, column, [&](const Element& self) {
    Style row;
    row.gap = 1.5f * spacing(t);
    row.align = Align::Center;
    toolkit::Row(f, row, [&](const Element&) {
      toolkit::Text(f, title, {.size = 13, .bold = true, .color = t.Text});
      // Called inside the title's row, so what it draws lands to the right of the title, although
      // the Element it receives is that of the outer column.
      besideTitle(self);
    });
    toolkit::Text(f, description, {.size = 11, .color = t.TextMuted, .wrap = true});
  });
}

// The look shared by the theme cards and the switch cards. The key comes in as a view, so callers
// keep its string in a named local until the card is built.
Style cardStyle(const Theme& t, std::string_view key) {
  Style card;
  card.key = key;
  card.padding = Edges::Symmetric(2.5f * spacing(t), 3 * spacing(t));
  card.radius = t.Radius;
  card.align = Align::Center;
  card.borderWidth = 1;
  card.border = t.Border;
  card.background = t.Surface;
  return card;
}

// A small preview of a theme: its background colour with a dot of its accent in the middle. The
// dot's radius of 5 is half its size of 10, which makes it a circle.
void swatch(Frame& f, const ThemeOption& option) {
  Style box;
  box.width = 28;
  box.height = 28;
  box.radius = 6;
  box.background = option.background;
  box.align = Align::Center;
  box.justify = toolkit::Justify::Center;
  toolkit::Row(f, box, [&](const Element&) {
    Style dot;
    dot.width = 10;
    dot.height = 10;
    dot.radius = 5;
    dot.background = option.accent;
    toolkit::Box(f, dot);
  });
}

void inUseBadge(Frame& f, const Theme& t) {
  Style badge;
  badge.padding = Edges::Symmetric(1, 6);
  badge.radius = t.Radius;
  badge.background = palette.accentSoftBg;
  toolkit::Row(f, badge, [&](const Element&) {
    toolkit::Text(f, "使用中", {.size = 10, .bold = true, .color = palette.accentStrongText});
  });
}

}  // namespace

// The state is reset before the flag is raised, so the dialog opens on the first tab and the
// terminal tab starts from the settings now in force, not from what an earlier visit left behind.
void AppView::openSettingsModal() {
  settingsTab = 0;
  ResetTerminalSettingsTab(terminalSettingsTab, terminalSettings);
  settingsModalOpen = true;
}

void AppView::renderSettingsDialog(Frame& f, const Theme& t) {
  toolkit::Modal(
      f, settingsModalOpen, dialogBox(t, "settings_dialog", kSettingsWidth), [&](const Element&) {
        renderSettingsHeader(f, t);
        // A negative result means no segment was picked in this frame. The switch stands before
        // the body, so a new pick already decides which tab is built below.
        const int picked =
            segmentedSwitch(f, t, "settings-tabs", {"外观", "文件", "终端"}, settingsTab);
        if (picked >= 0) {
          settingsTab = picked;
        }
        rule(f, t);
        Style body;
        // A floor for the body's height, so that a tab with little content does not make the
        // dialog collapse when the user switches to it.
        body.minHeight = 212;
        body.gap = 2 * spacing(t);
        body.align = Align::Stretch;
        toolkit::Column(f, body, [&](const Element&) {
          // The numbers follow the order of the labels given to segmentedSwitch: 0 外观, 1 文件, 2 终端.
          // A label added or moved there needs the same change in this chain.
          if (settingsTab == 2) {
            RenderTerminalSettingsTab(
                f, t, terminalSettingsTab,
                {.settings = terminalSettings,
                 .fontSize = terminalFontSize,
                 .change = [this](const TerminalSettings& s) { setTerminalSettings(s); },
                 .changeFontSize = [this](int size) { setTerminalFontSize(size); }});
          } else if (settingsTab == 1) {
            renderFilesSettingsTab(f, t);
          } else {
            renderAppearanceSettingsTab(f, t);
          }
        });
        rule(f, t);
        toolkit::Row(f, {.align = Align::Center}, [&](const Element&) {
          toolkit::Spacer(f);
          // Just closes the dialog. There is nothing left to save, because the tabs hand their
          // changes to the setters as they happen.
          if (primaryButton(f, "完成", {.width = 80}).Clicked) {
            settingsModalOpen = false;
          }
        });
      });
}

void AppView::renderSettingsHeader(Frame& f, const Theme& t) {
  Style header;
  header.gap = spacing(t);
  header.align = Align::Stretch;
  toolkit::Column(f, header, [&](const Element&) {
    toolkit::Row(f, {.align = Align::Center}, [&](const Element&) {
      Style title;
      title.gap = 1.5f * spacing(t);
      title.align = Align::Center;
      toolkit::Row(f, title, [&](const Element&) {
        toolkit::IconView(f, Icons().iconSettings, {16, 16}, t.Text);
        toolkit::Text(f, "偏好设置", {.size = 16, .bold = true, .color = t.Text});
      });
      toolkit::Spacer(f);
      Style close;
      close.key = "settings_close";
      close.width = 24;
      close.height = 24;
      close.radius = t.Radius - 2;
      close.align = Align::Center;
      close.justify = toolkit::Justify::Center;
      close.hoverBackground = palette.hoverBg;
      close.clickable = true;
      Element button = toolkit::Row(f, close, [&](const Element&) {
        toolkit::IconView(f, Icons().iconClose, {14, 14}, t.TextMuted);
      });
      // The tooltip needs the button's Element, so it comes after the Row that returns it.
      toolkit::Tooltip(f, button, "关闭");
      if (button.Clicked) {
        settingsModalOpen = false;
      }
    });
    toolkit::Text(f, "个性化外观主题与文件浏览偏好", {.size = 12, .color = t.TextMuted});
  });
}

void AppView::renderAppearanceSettingsTab(Frame& f, const Theme& t) {
  toolkit::Text(f, "外观主题 (Theme)", {.size = 12, .bold = true, .color = t.Text});
  for (const ThemeOption& option : themeOptions) {
    const bool current = option.id == currentThemeStyle;
    // The id keeps the cards' keys apart: an id of "x" gives "theme_card_x". The string is a local
    // of the loop body and outlives the card built from it.
    const std::string key = "theme_card_" + std::string(option.id);
    Style card = cardStyle(t, key);
    card.gap = 2.5f * spacing(t);
    card.border = current ? t.Accent : t.Border;
    card.background = current ? t.SurfaceHover : t.Surface;
    card.hoverBackground = t.SurfaceHover;
    card.clickable = true;
    Element el = toolkit::Row(f, card, [&](const Element&) {
      swatch(f, option);
      titled(f, t, option.name, option.description, [&](const Element&) {
        if (current) {
          inUseBadge(f, t);
        }
      });
      if (current) {
        toolkit::IconView(f, Icons().iconCheck, {16, 16}, t.Accent);
      }
    });
    // Handled after the card is built, so the border, badge and check mark of this card still show
    // the choice as it was before the click.
    if (el.Clicked) {
      setThemeStyle(option.id);
    }
  }
}

void AppView::renderFilesSettingsTab(Frame& f, const Theme& t) {
  toolkit::Text(f, "文件目录", {.size = 12, .bold = true, .color = t.Text});
  // Builds one titled card with a switch. The callback is called during this call and not kept, so
  // passing it by reference is enough.
  auto switchCard = [&](std::string_view title, std::string_view description, std::string_view key,
                        std::string_view name, bool value,
                        const std::function<void(bool)>& change) {
    // The switch uses the plain key and the card a longer one, so the two differ:
    // "setting-auto-refresh-files" and "setting-auto-refresh-files-card".
    const std::string cardKey = std::string(key) + "-card";
    Style card = cardStyle(t, cardKey);
    card.gap = 3 * spacing(t);
    toolkit::Row(f, card, [&](const Element&) {
      titled(f, t, title, description, [](const Element&) {});
      // The switch flips this copy, not the member behind it. The setting changes through the
      // callback, which gets the new value and runs just when the switch reports a change.
      bool on = value;
      if (toolkit::Switch(f, on, key, name)) {
        change(on);
      }
    });
  };
  switchCard("显示隐藏文件", "在左侧文件目录中显示以 . 开头的文件与文件夹",
             "setting-show-hidden-files", "显示隐藏文件开关", showHiddenFiles,
             [this](bool show) { setShowHiddenFiles(show); });
  switchCard("自动刷新文件列表", "自动监听本地目录变更，并在终端操作或浏览远程目录时智能同步",
             "setting-auto-refresh-files", "自动刷新文件列表开关", autoRefreshFiles,
             [this](bool on) { setAutoRefreshFiles(on); });
  switchCard("文件面板跟随终端目录", "终端中切换目录后，文件面板随之打开该目录",
             "setting-follow-terminal-dir", "文件面板跟随终端目录开关", followTerminalDir,
             [this](bool on) { setFollowTerminalDir(on); });
  switchCard("重连后回到原目录", "断线自动重新连接后，终端回到断开前所在的目录",
             "setting-return-to-shell-dir", "重连后回到原目录开关", returnToShellDir,
             [this](bool on) { setReturnToShellDir(on); });
  toolkit::Text(f, "工作区", {.size = 12, .bold = true, .color = t.Text});
  switchCard("启动时恢复上次的标签页", "退出时记下打开的标签页与分屏布局，下次启动时重新打开",
             "setting-restore-workspace", "启动时恢复上次的标签页开关", restoreWorkspace,
             [this](bool on) { setRestoreWorkspace(on); });
}

// Without an app or a store the theme still changes, but nothing is written.
void AppView::setThemeStyle(std::string_view style) {
  theme = ApplyTheme(style);
  if (app != nullptr && app->Store != nullptr) {
    // Saves currentThemeStyle as it stands after ApplyTheme, not the argument. On failure the new
    // theme stays in use.
    if (auto saved = app->Store->SetSetting("theme_style", currentThemeStyle); !saved) {
      util::log::Warning("failed to save theme_style: " + saved.error().Message());
    }
  }
}

// The new settings are in place and a redraw is requested before the write, so a missing store or
// a failed save does not take the change back.
void AppView::setTerminalSettings(const TerminalSettings& settings) {
  terminalSettings = settings;
  requestRedraw();
  if (app != nullptr && app->Store != nullptr) {
    if (auto saved = SaveTerminalSettings(*app->Store, settings); !saved) {
      util::log::Warning("failed to save the terminal settings: " + saved.error().Message());
    }
  }
}

}  // namespace corvane::ui
