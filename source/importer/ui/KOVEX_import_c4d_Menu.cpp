/*
 * Adds the product's submenu to the host's main menu. BuildMenus finds the main-menu submenu
 * titled by kTargetMenu, and PlaceProductMenu scans it for the product title or the plug-in list
 * command. InsertProductMenu then builds the submenu, with the import, sorter, cleaner and updater
 * commands, separators, and the logo when it registers. It inserts the submenu after the chosen
 * anchor and has the host refresh its menus.
 */
#include "KOVEX_import_c4d_Menu.h"

#include "KOVEX_import_c4d_Ids.h"
#include "Zenkit_Console.h"
#include "Zenkit_String.h"
#include "host/bitmap.h"
#include "host/file.h"
#include "host/memory.h"
#include "host/menu.h"
#include "host/resource.h"

namespace {

const char* const kProductTitle = "Kovex";
const char* const kTargetMenu = "IDS_EDITOR_PIPELINE";
const char* const kPluginListEntry = "IDM_PLUGINS";
const char* const kLogoImage = "Kovex_logo.tif";
constexpr Int32 kLogoSize = 50;

// A command entry names a plug-in command by its id, e.g. 1000 gives "PLUGIN_CMD_1000".
String CommandEntry(Int32 pluginId) { return String("PLUGIN_CMD_") + String::IntToString(pluginId); }

// Registers the logo as the submenu's icon; false when the image is missing or unreadable.
Bool RegisterLogoIcon() {
  HostOwned<BaseBitmap> bitmap(BaseBitmap::Alloc());  // the icon is a copy of it
  if (!bitmap) return false;
  Bool registered = false;
  if (bitmap->Init(GeGetPluginPath() + "res" + Filename(kLogoImage), -1) == IMAGERESULT::OK)
    registered = RegisterIcon(ID_ICON_LOGO, bitmap.get(), 0, 0, kLogoSize, kLogoSize, ICONFLAG::COPY);
  else
    ConsolePrintf("Kovex failed to load image: %s", kLogoImage);
  return registered;
}

}  // namespace

GeData* FindMainSubmenu(const String& identifier) {
  BaseContainer* mainMenu = GetMenuResource(String("M_EDITOR"));
  if (!mainMenu) return nullptr;
  BrowseContainer browse(mainMenu);
  Int32 id = 0;
  GeData* entry = nullptr;
  while (browse.GetNext(&id, &entry)) {
    // Only submenu entries hold a container whose subtitle can match.
    if (id != MENURESOURCE_SUBMENU) continue;
    const BaseContainer* sub = entry->GetContainer();
    if (sub && StrEqual(sub->GetString(MENURESOURCE_SUBTITLE), identifier)) return entry;
  }
  return nullptr;
}

void PlaceProductMenu(BaseContainer* menu) {
  BrowseContainer browse(menu);
  Int32 id = 0;
  GeData* entry = nullptr;
  while (browse.GetNext(&id, &entry)) {
    // The scan stops at whichever match comes first; a matching title means the submenu is already
    // in place, so nothing is inserted.
    if (id == MENURESOURCE_SUBTITLE && StrEqual(entry->GetString(), String(kProductTitle))) return;
    if (id == MENURESOURCE_COMMAND && StrEqual(entry->GetString(), String(kPluginListEntry))) {
      InsertProductMenu(menu, entry);
      return;
    }
  }
  // With neither entry found, the anchor comes from the host's search for the target menu; a null
  // result makes InsertProductMenu return early.
  InsertProductMenu(menu, SearchPluginMenuResource(String(kTargetMenu)));
}

void InsertProductMenu(BaseContainer* menu, const GeData* anchor) {
  if (!anchor) return;
  BaseContainer sub;
  sub.InsData(MENURESOURCE_SUBTITLE, GeData(String(kProductTitle)));
  // Without the icon the submenu shows its title alone.
  if (RegisterLogoIcon()) sub.InsData(MENURESOURCE_SUBTITLE_ICONID, GeData(ID_ICON_LOGO));
  sub.InsData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_COMMAND_IMPORT)));
  sub.InsData(MENURESOURCE_SEPARATOR, GeData(Bool(true)));
  sub.InsData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_COMMAND_SORTER)));
  sub.InsData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_COMMAND_CLEANER)));
  sub.InsData(MENURESOURCE_SEPARATOR, GeData(Bool(true)));
  sub.InsData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_COMMAND_UPDATER)));
  // The whole submenu goes in as one entry right after the anchor.
  menu->InsDataAfter(MENURESOURCE_STRING, GeData(sub), anchor);
  ConsolePrintf("! Kovex use enhanced menus");
  ConsolePrintf("! -------------------------------------");
  UpdateMenus();
}

void BuildMenus() {
  GeData* entry = FindMainSubmenu(String(kTargetMenu));
  if (!entry) return;
  // An entry without a container leaves the menus unchanged.
  if (BaseContainer* menu = entry->GetContainer()) PlaceProductMenu(menu);
}
