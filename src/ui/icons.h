#pragma once

#include "core/util/error.h"
#include "toolkit/icons.h"

namespace corvane::ui {

// The program's outline icons, our own drawings on a 24 by 24 grid.
struct IconSet {
  toolkit::Icon iconServer;
  toolkit::Icon iconTerminal;
  toolkit::Icon iconFolder;
  toolkit::Icon iconActivity;
  toolkit::Icon iconPlus;
  toolkit::Icon iconRefresh;
  toolkit::Icon iconUpload;
  toolkit::Icon iconGrid;
  toolkit::Icon iconFile;
  toolkit::Icon iconClose;
  toolkit::Icon iconArrowUp;
  toolkit::Icon iconHome;
  toolkit::Icon iconChevronDown;
  toolkit::Icon iconChevronLeft;
  toolkit::Icon iconChevronRight;
  toolkit::Icon iconTransfers;
  toolkit::Icon iconLayoutSingle;
  toolkit::Icon iconLayoutColumns;
  toolkit::Icon iconLayoutGrid;
  toolkit::Icon iconSidebarCollapse;
  toolkit::Icon iconSidebarExpand;
  toolkit::Icon iconGrip;
  toolkit::Icon iconPin;
  toolkit::Icon iconSettings;
  toolkit::Icon iconCheck;
};

// Parses every icon; done once at start, before the window opens.
util::Status LoadIcons();
// The parsed icons; LoadIcons must have succeeded.
const IconSet& Icons();

}  // namespace corvane::ui
