/*
 * Draws the dialog that renames a tab, as an AppView method run once a frame. `renameModalOpen`
 * decides whether it shows, `renameInput` holds the text between frames, and `renameDefault` is
 * the name it can go back to. Enter, the confirm button and the restore button all end in
 * saveRenameTab, while cancel only clears the open flag.
 */
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {

void AppView::renderRenameDialog(toolkit::Frame& f, const toolkit::Theme& t) {
  using toolkit::Align;
  using toolkit::Element;
  using toolkit::Style;
  Style box;
  box.key = "rename_dialog";
  // The box has to hold the 380 wide input plus 24 of padding on each side, 428 in all, so this
  // changes together with the input's width and the padding below.
  box.width = 380 + 2 * 24;
  box.padding = toolkit::Edges::All(24);
  box.gap = 3 * spacing(t);
  box.align = Align::Stretch;
  box.background = t.Surface;
  box.radius = t.Radius + 4;
  box.shadow = {Color::Hex(0x000000, 0x33), {0, 8}, 24, 0};
  toolkit::Modal(f, renameModalOpen, box, [&](const Element&) {
    Style header;
    header.gap = 2 * spacing(t);
    header.align = Align::Center;
    toolkit::Row(f, header, [&](const Element&) {
      toolkit::IconView(f, Icons().iconGrid, {18, 18}, t.Text);
      toolkit::Text(f, "重命名标签页", {.size = 16, .bold = true, .color = t.Text});
    });
    toolkit::Text(f, "输入自定义标签名称；留空或点击「恢复默认」可还原原始名称",
                  {.size = 12, .color = t.TextMuted, .shrink = true});
    Style field;
    field.gap = 4;
    field.align = Align::Stretch;
    toolkit::Column(f, field, [&](const Element&) {
      toolkit::Text(f, "标签名称", {.size = 12, .bold = true, .color = t.Text});
      auto input = toolkit::TextInput(f, renameInput,
                                      {.placeholder = "输入标签名称...",
                                       .width = 380,
                                       .autofocus = true,
                                       .key = "rename_input"});
      if (input.submitted) {
        saveRenameTab();
      }
    });
    Style buttons;
    buttons.gap = 2 * spacing(t);
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      // Restoring is an ordinary save with the default name put into the input first, so the
      // assignment must come before saveRenameTab.
      if (ghostButton(f, "恢复默认").Clicked) {
        renameInput = renameDefault;
        saveRenameTab();
      }
      toolkit::Spacer(f);
      if (secondaryButton(f, "取消").Clicked) {
        renameModalOpen = false;
      }
      if (primaryButton(f, "确定").Clicked) {
        saveRenameTab();
      }
    });
  });
}

}  // namespace corvane::ui
