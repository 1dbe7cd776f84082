// The host's menus: the main menu bar as an editable container of sub-menus (entry ids below).
#pragma once
#include <string>

#include "host/container.h"
#include "host/string.h"

// Menu container entry ids.
constexpr Int32 MENURESOURCE_SUBMENU = 1;    // a sub-menu of the main menu bar (container)
constexpr Int32 MENURESOURCE_SEPARATOR = 2;  // Bool true
constexpr Int32 MENURESOURCE_COMMAND = 3;    // "PLUGIN_CMD_" + id, or a host command identifier
constexpr Int32 MENURESOURCE_SUBTITLE = 4;   // the menu's title identifier
constexpr Int32 MENURESOURCE_STRING = 5;     // a sub-menu inserted into a menu (container)
constexpr Int32 MENURESOURCE_SUBTITLE_ICONID = 7;

// "M_EDITOR": the main menu bar, editable in place; any other name answers null.
BaseContainer* GetMenuResource(const String& menuName);
// The main-menu entry of the sub-menu titled `identifier`, or null.
GeData* SearchPluginMenuResource(const String& identifier);
// Rebuilds the menus from the edited containers; never sends the menu message again.
void UpdateMenus();

namespace headless {
class Host;
// The main menu as an indented tree, one entry a line (the runner's `menus`).
std::string MenuTreeText(Host& host);
// How often UpdateMenus ran since the host started.
Int32 MenuUpdateCount(Host& host);
}  // namespace headless
